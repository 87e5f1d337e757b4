// Extender registry of the dialect base.
#include "sqlengine/znSyntaxProvider.h"

void TznBaseSyntaxProvider::RegisterExtender(const TastClass& nodeClass,
                                             const TastClass& extenderClass) {
    ExtenderRegistry.emplace_back(&nodeClass, &extenderClass);
}

const TastClass* TznBaseSyntaxProvider::FindExtenderClass(const TastClass& nodeClass,
                                                          bool ancestorsAllowed) const {
    const TastClass* best = nullptr;
    int bestDistance = -1;
    for (const auto& [cls, ext] : ExtenderRegistry) {
        if (cls == &nodeClass) return ext;
        if (!ancestorsAllowed) continue;
        int d = nodeClass.ClassDistance(*cls);
        if (d > 0 && (bestDistance < 0 || d < bestDistance)) {
            best = ext;
            bestDistance = d;
        }
    }
    return best;
}
