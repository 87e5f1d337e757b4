// What the control module carries besides its code: the version block and the toolbox image
// (resource 1), each in a read-only section of its own that standard ELF tools and the
// runtime's section reader find by name. The image is this project's own drawing: two small
// tables joined by a link, as the query builder shows them.
#define TSY_SECTION(name) __attribute__((section(name), used))

namespace {

// One "Name=value" line per entry; the values a host's version dialog shows.
TSY_SECTION(".tessaly_version")
const char kVersionBlock[] =
    "FileVersion=1.0.2.0\n"
    "ProductVersion=1.0.2.0\n"
    "CompanyName=Dorvane\n"
    "FileDescription=Tessaly ActiveX Edition\n"
    "InternalName=\n"
    "LegalCopyright=\n"
    "LegalTrademarks=\n"
    "OriginalFilename=\n"
    "ProductName=\n"
    "Comments=\n"
    "OleSelfRegister=1\n"
    "Translation=0x0419 1251\n";

// The toolbox image, 16 by 16, as XPM text.
TSY_SECTION(".tessaly_bitmap_1")
const char kToolboxBitmap[] =
    "/* XPM */\n"
    "static const char* toolbox[] = {\n"
    "\"16 16 6 1\",\n"
    "\"  c None\",\n"
    "\". c #202060\",\n"
    "\"+ c #FFFFFF\",\n"
    "\"# c #3050B0\",\n"
    "\"= c #909090\",\n"
    "\"r c #C02020\",\n"
    "\"                \",\n"
    "\"#######         \",\n"
    "\"#######         \",\n"
    "\".+++++.         \",\n"
    "\".+===+.         \",\n"
    "\".+++++.         \",\n"
    "\".+===+r         \",\n"
    "\".+++++.r        \",\n"
    "\".......r########\",\n"
    "\"        r#######\",\n"
    "\"         .+++++.\",\n"
    "\"         .+===+.\",\n"
    "\"         .+++++.\",\n"
    "\"         .+===+.\",\n"
    "\"         .+++++.\",\n"
    "\"         .......\"\n"
    "};\n";

}  // namespace
