// A loadable module without registration entry points, for the tool's "entry point missing" case.
extern "C" int TessalyNotAServer() { return 0; }
