// Stand-ins for model tests and benchmarks that exercise one piece of a union part without the
// real one: a bare union part, a metadata provider that knows no tables, and a control factory
// that gives a select list its plain text table. No test library, so benchmarks use them too.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "designer/model/znQBBase.h"
#include "designer/model/znSelectList.h"
#include "sqlengine/znMetadataProvider.h"

class TStandInPart : public TznQueryBuilderControlOwner {
public:
    explicit TStandInPart(TznQueryBuilderBase* control) : TznQueryBuilderControlOwner(control) {}
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::UnionSubQuery;
    }
};

class TNoMetadata : public TznBaseMetadataProvider {
public:
    std::vector<std::string> OpenDataset(std::string_view) override { return {}; }
};

// The grid of a select list is a text table; nothing else gets a control.
class TTextTableFactory : public IznControlFactory {
public:
    std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                   int index) override {
        if (index == 0 && dynamic_cast<TznSelectList*>(&owner))
            return std::make_unique<TznSelectListTextTable>();
        return nullptr;
    }
};
