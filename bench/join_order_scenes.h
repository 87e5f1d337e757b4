// FROM clauses of n datasources for the join-ordering benchmarks (bench_join_order, and the
// reorder rows of bench_growth): the shapes a reorder meets, each with the check that the
// clause came out laid out as the shape calls for, and a loaded clause that runs one reorder
// and builds its text. Sizes run from 10 to 10,000 datasources.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/model/znQBBase.h"
#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/stand_in_part.h"

namespace joinscenes {

inline std::string Num(int i) { return std::to_string(i); }

// t0, u0 inner join t1 on t0.id = t1.id, u1 inner join t2 on t1.id = t2.id, ..., u(k-1):
// the reorder moves the unlinked u's behind the chain.
inline std::string ChainWithLoneSources(int chain) {
    std::string text = "select * from t0";
    for (int i = 1; i < chain; ++i) {
        // Appended piece by piece: g++ 12 warns falsely on chained literal + string.
        text.append(", u").append(Num(i - 1)).append(" inner join t").append(Num(i));
        text.append(" on t").append(Num(i - 1)).append(".id = t").append(Num(i)).append(".id");
    }
    return text.append(", u").append(Num(chain - 1));
}

// t0 right join t1 on t1.id > 0 right join t2 on t1.id = t2.id right join t3 on t3.id > 0 ...
inline std::string RightJoinsWithFilters(int tables) {
    std::string text = "select * from t0";
    for (int i = 1; i < tables; ++i) {
        const std::string t = Num(i), p = Num(i - 1);
        text.append(" right join t").append(t).append(" on t");
        if (i % 2)
            text.append(t).append(".id > 0");
        else
            text.append(p).append(".id = t").append(t).append(".id");
    }
    return text;
}

// t0 left join t1 on t0.id = t1.id left join t2 on t1.id = t2.id and t2.v > 0 ...: every
// other ON also filters its own table.
inline std::string LeftJoinChain(int tables) {
    std::string text = "select * from t0";
    for (int i = 1; i < tables; ++i) {
        const std::string t = Num(i), p = Num(i - 1);
        text.append(" left join t").append(t).append(" on t").append(p).append(".id = t");
        text.append(t).append(".id");
        if (i % 2 == 0) text.append(" and t").append(t).append(".v > 0");
    }
    return text;
}

// Inner, full (with a filter beside the link), left with a filter alone, right, in turn.
inline std::string FullJoinMix(int tables) {
    std::string text = "select * from t0";
    for (int i = 1; i < tables; ++i) {
        const std::string t = Num(i), p = Num(i - 1);
        switch (i % 4) {
            case 1:
                text.append(" inner join t").append(t).append(" on t").append(p);
                text.append(".id = t").append(t).append(".id");
                break;
            case 2:
                text.append(" full join t").append(t).append(" on t").append(p);
                text.append(".id = t").append(t).append(".id and t").append(t).append(".v > 0");
                break;
            case 3:
                text.append(" left join t").append(t).append(" on t").append(t).append(".v > 0");
                break;
            default:
                text.append(" right join t").append(t).append(" on t").append(p);
                text.append(".id = t").append(t).append(".id");
        }
    }
    return text;
}

// Joined tables of ten sources each, separated by commas; inside each: a left join by a link,
// a right join by a filter, inner joins by links, a full join by a link to the table's first.
inline std::string CommaSeparatedJoinedTables(int tables) {
    std::string text = "select * from ";
    for (int i = 0; i < tables; ++i) {
        const std::string t = Num(i), p = Num(i - 1), first = Num(i - i % 10);
        switch (i % 10) {
            case 0:
                text.append(i ? ", t" : "t").append(t);
                break;
            case 1:
                text.append(" left join t").append(t).append(" on t").append(p);
                text.append(".id = t").append(t).append(".id");
                break;
            case 4:
                text.append(" right join t").append(t).append(" on t").append(t).append(".v > 0");
                break;
            case 7:
                text.append(" full join t").append(t).append(" on t").append(first);
                text.append(".id = t").append(t).append(".id");
                break;
            default:
                text.append(" inner join t").append(t).append(" on t").append(p);
                text.append(".id = t").append(t).append(".id");
        }
    }
    return text;
}

// Foreign-key-like links to far tables: t(i) joins its parent t((i-1)/2) of a binary tree, every
// fourth by a left join; every tenth also links to t(i-7).
inline std::string ForeignKeyTree(int tables) {
    std::string text = "select * from t0";
    for (int i = 1; i < tables; ++i) {
        const std::string t = Num(i), parent = Num((i - 1) / 2);
        text.append(i % 4 == 0 ? " left join t" : " inner join t").append(t);
        text.append(" on t").append(t).append(".p = t").append(parent).append(".id");
        if (i % 10 == 0 && i >= 7) text.append(" and t").append(t).append(".q = t");
        if (i % 10 == 0 && i >= 7) text.append(Num(i - 7)).append(".id");
    }
    return text;
}

// x inner join (t0 cross join u0 inner join t1 on t0.id = t1.id cross join u1 ...) on ...:
// reordered inside the brackets, where the moved u's join by cross joins.
inline std::string BracketedChainWithLoneSources(int chain) {
    std::string text = "select * from x inner join (t0";
    for (int i = 1; i < chain; ++i) {
        text.append(" cross join u").append(Num(i - 1)).append(" inner join t").append(Num(i));
        text.append(" on t").append(Num(i - 1)).append(".id = t").append(Num(i)).append(".id");
    }
    return text.append(" cross join u").append(Num(chain - 1)).append(") on x.id = t0.id");
}

inline bool AllJoinedAndInOn(const TznDatasourceGroup& group) {
    for (int i = 1; i < group.GetItemCount(); ++i)
        if (!group.GetItem(i)->GetJoinKind()) return false;
    for (int i = 0; i < group.GetLinkCount(); ++i)
        if (group.GetLink(i)->IsInWhere()) return false;
    return true;
}

struct TScene {
    const char* Id;
    const char* Title;
    std::string (*Text)(int n);  // n datasources
    // The group reordered: the FROM clause, or its bracketed group.
    bool Bracketed;
    // Reordering forbidden: the order stays and is only made valid.
    bool KeepOrder;
    bool (*LaidOut)(const TznDatasourceGroup& group, int n);
};

inline const std::vector<TScene>& Scenes() {
    static const std::vector<TScene> scenes = {
        {"inner-chain", "inner chain, unlinked sources between",
         [](int n) { return ChainWithLoneSources(n / 2); }, false, false,
         [](const TznDatasourceGroup& g, int n) {
             const int chain = n / 2;
             return g.GetItemCount() == n && g.GetLinkCount() == chain - 1 &&
                    g.GetItem(chain - 1)->GetJoinKind() && !g.GetItem(chain)->GetJoinKind();
         }},
        {"left-chain", "left chain, every other filtered", LeftJoinChain, false, false,
         [](const TznDatasourceGroup& g, int n) {
             return g.GetItemCount() == n && AllJoinedAndInOn(g);
         }},
        {"right-filters", "right joins, every other a filter", RightJoinsWithFilters, false,
         false,
         [](const TznDatasourceGroup& g, int n) {
             return g.GetItemCount() == n && g.GetLinkCount() == n - 1 && AllJoinedAndInOn(g);
         }},
        {"full-mix", "inner, full, left, right in turn", FullJoinMix, false, false,
         [](const TznDatasourceGroup& g, int n) {
             return g.GetItemCount() == n && AllJoinedAndInOn(g);
         }},
        {"comma-tables", "joined tables of ten between commas", CommaSeparatedJoinedTables,
         false, false,
         [](const TznDatasourceGroup& g, int n) {
             int commas = 0;
             for (int i = 0; i < g.GetItemCount(); ++i) commas += !g.GetItem(i)->GetJoinKind();
             for (int i = 0; i < g.GetLinkCount(); ++i)
                 if (g.GetLink(i)->IsInWhere()) return false;
             return g.GetItemCount() == n && commas == (n + 9) / 10;
         }},
        {"fk-tree", "foreign-key links to far tables", ForeignKeyTree, false, false,
         [](const TznDatasourceGroup& g, int n) {
             return g.GetItemCount() == n && AllJoinedAndInOn(g);
         }},
        {"bracketed", "bracketed chain, unlinked between",
         [](int n) { return BracketedChainWithLoneSources(n / 2); }, true, false,
         [](const TznDatasourceGroup& g, int n) {
             const int chain = n / 2;
             for (int i = chain; i < g.GetItemCount(); ++i)
                 if (!g.GetItem(i)->GetJoinKind()) return false;
             return g.GetItemCount() == n && g.GetLinkCount() == chain - 1;
         }},
        // Each ON names the table before the lone source: that comma becomes a cross join, the
        // last lone source, which no ON reaches across, stays after a comma.
        {"keep-order", "inner chain, reorder forbidden",
         [](int n) { return ChainWithLoneSources(n / 2); }, false, true,
         [](const TznDatasourceGroup& g, int n) {
             return g.GetItemCount() == n && g.GetLinkCount() == n / 2 - 1 &&
                    g.GetItem(2)->GetJoinKind() &&
                    AstCast<TSQLJoinKindCross>(g.GetItem(1)->GetJoinKind()) &&
                    !g.GetItem(n - 1)->GetJoinKind();
         }},
    };
    return scenes;
}

// A control that parses a scene's text once; each Load makes a fresh FROM clause of it.
class TSceneControl {
public:
    TSceneControl(const TScene& scene, int n) : Scene(scene), Size(n) {
        Control.SetSyntaxProvider(&Syntax);
        Control.SetMetadataProvider(&Metadata);
        Control.SetCanReorderDatasources(!scene.KeepOrder);
        Parsed = Control.Parse(scene.Text(n));
    }
    ~TSceneControl() {
        Free();
        Control.SetSyntaxProvider(nullptr);
    }
    // A fresh clause, its links made; returns the group a reorder lays out.
    TznDatasourceGroup* Load() {
        Free();
        Statement = CloneNode(Parsed.get());
        Part = TznQueryBuilderControlOwner::CreateRoot<TStandInPart>(&Control);
        auto* block = dynamic_cast<TSQLSubQuerySelectExpression*>(Statement->GetItems(0));
        From = TznQueryBuilderControlOwner::Create<TznFromClause>(Part.get());
        From->LoadFromAST(std::move(block->FromClause));
        From->ExtractLinks();
        Group = From;
        if (Scene.Bracketed) Group = dynamic_cast<TznDatasourceGroup*>(From->GetItem(1));
        return Group;
    }
    void Reorder() { Group->RequestReorder(); }
    bool LaidOut() const { return Group && Scene.LaidOut(*Group, Size); }
    // The text of the FROM clause as the model builds it.
    std::string BuildText() {
        std::unique_ptr<TastNode> built = From->BuildAST();
        return built ? built->GetSQL() : std::string();
    }
    void Free() {
        Statement.reset();
        if (Part) TznQueryBuilderControlOwner::FreeRoot(std::move(Part));
        From = nullptr;
        Group = nullptr;
    }

private:
    const TScene& Scene;
    const int Size;
    TznSQL92SyntaxProvider Syntax;
    TNoMetadata Metadata;
    TznQueryBuilderBase Control;
    std::unique_ptr<TSQLSelectStatement> Parsed, Statement;
    std::unique_ptr<TStandInPart> Part;
    TznFromClause* From = nullptr;
    TznDatasourceGroup* Group = nullptr;
};

}  // namespace joinscenes
