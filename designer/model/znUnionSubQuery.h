// A union part: one SELECT block of a query, with its FROM clause (datasources and links) and
// what the block holds besides: select items, WHERE, GROUP BY, HAVING and, for the first part
// of a query, the query's ORDER BY. It loads itself from a parsed block, deciding between JOIN
// mode (join conditions in ON) and WHERE mode, builds the block back, and carries the user's
// commands of its design area: adding tables, procedures and derived tables, links from
// foreign keys, and the union commands of its navigation button.
//
// The select items, conditions, GROUP BY and the query's ORDER BY live in the part's select
// list (znSelectList.h); each is loaded and built by one small step (Load*/Build*) that hands
// over to it.
#pragma once

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSelectList.h"
#include "sqlengine/znStatements.h"

class TznLink;
class TznSelectList;

class TznUnionSubQuery : public TznQueryBase {
public:
    // owner is the owning query. The part joins the query's visual order and becomes its
    // active part when it has none.
    explicit TznUnionSubQuery(TznQueryBuilderControlOwner* owner);
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::UnionSubQuery;
    }

    // JOIN mode: join conditions are written as ON conditions (else in WHERE).
    bool GetUseJoinSyntax() const { return UseJoinSyntax; }
    void SetUseJoinSyntax(bool value);
    TznFromClause* GetFromClause() const { return FromClause; }
    TSQLSubQuerySelectExpression* GetSelectAST() const {
        return static_cast<TSQLSubQuerySelectExpression*>(UnionAST.get());
    }

    // Takes the block over: the select items, the FROM clause (with the JOIN mode decision and
    // the links), WHERE, GROUP BY and HAVING go to their keepers; the block keeps the select
    // mode and the union operator.
    void LoadFromAST(std::unique_ptr<TSQLSubQuerySelectExpression> node);
    // A new block: the kept node with the parts as they build now; the caller owns it.
    std::unique_ptr<TastNode> BuildAST() override;

    // The query's ORDER BY while this part stands first; see TznSubQuery::ResyncPartOrder.
    // compound: the part is the first of a union, whose ORDER BY sees only result columns.
    void LoadOrderBy(std::unique_ptr<TSQLOrderByClause> orderBy, bool compound = false);
    std::unique_ptr<TSQLOrderByClause> BuildOrderBy(TznOrderByForm form = TznOrderByForm::Block);
    bool HasOrderBy() const;
    // Takes over from's ORDER BY in place of this part's own sorts; items that name an output
    // column of from are written as the column's position, so they sort by the same column of
    // this part.
    void TakeOverOrderBy(TznUnionSubQuery& from);

    // The rows of the criteria grid: select items, criteria, grouping and sort.
    TznSelectList* GetSelectList() const { return SelectList; }

    // This part's FROM sources at the front of list, then those of the part that holds the
    // query this part belongs to, so list ends up outermost first.
    void GetVisibleFromSources(std::vector<TSQLFromSource*>& list) override;

    // ---- controls: 0 the panel, 1 the union button, 2 the operator glyph ----
    IznModelControl* GetPanel() const { return GetControl(0); }
    IznModelControl* GetUnionButton() const { return GetControl(1); }
    IznModelControl* GetOperatorControl() override { return GetControl(2); }
    void RealignNavItem() override;

    // ---- union commands ----
    // A later group takes the part in at its start, a later part swaps with it, the last part
    // of a nested group moves out after it; the last member of the query stays.
    void MoveForward();
    // The mirror of MoveForward.
    void MoveBackward();
    // "New Union SubQuery": a new part after the others of this part's group, made active.
    TznUnionSubQuery* NewUnionSubQuery();
    // "Enclose With Brackets": a new group where this part stands, holding it. The part's
    // operator goes with the brackets, so the text keeps its meaning.
    TznUnionGroup* EncloseWithBrackets();
    // The three union items under parent (the root when nullptr).
    void AddUnionMenuItems(TznMenuItem* parent);
    // The union button's menu.
    TznPopupMenu* GetPopupMenu() override;
    // The design area's menu: add table, add derived table, union items, edit.
    TznPopupMenu* GetDesignAreaPopupMenu();

    // ---- design-area commands ----
    // A FROM object named name with alias at (0, 0); none without a control or a syntax
    // provider. A name that does not parse raises EznSQLError and adds nothing.
    TznDatasource* AddObject(const std::string& name, const std::string& alias = {});
    TznDatasource* AddObjectAt(const std::string& name, TznPoint position,
                               const std::string& alias = {});
    // A FROM object for each quoted dotted name, in order, as one change of the query: one
    // notification, one layout, one rebuild of the structure tree at its end. With links, also
    // the links from the foreign keys of each new object to the object datasources present
    // when it was added (as CreateLinksFromForeignKeys after each add would make them), the
    // keys read in as few requests as the metadata provider allows. progress(done) after each
    // object. An object that fails to be added stops the add; those added before stay.
    std::vector<TznDatasource*> AddObjects(
        const std::vector<std::string>& names, bool links,
        const std::function<void(std::size_t done)>& progress = nullptr);
    // A FROM source parsed from text (a procedure with its arguments); a parse error raises
    // EznSQLError and adds nothing.
    TznDatasource* AddObjectFromText(const std::string& text, const std::string& alias = {});
    TznDatasource* AddObjectFromTextAt(const std::string& text, TznPoint position,
                                       const std::string& alias = {});
    // An empty derived table named by the first free name Query1, Query2, ... of this part;
    // its query is a sub-query with its own tab.
    TznDataSourceQuery* AddDerivedTable();
    // Links from the foreign keys of the datasource's object to the other object datasources
    // of this part: one per key column and partner, however often the metadata lists the key,
    // and none where such a link is already drawn. Raises "No metadata provider!" before
    // anything changes.
    void CreateLinksFromForeignKeys(TznDatasource* datasource);
    // A simple link already joins these two columns (in either direction).
    bool HasLinkBetween(const TznDatasource* datasource1, const std::string& field1,
                        const TznDatasource* datasource2, const std::string& field2) const;
    // The simple link that joins these two columns (in either direction), or nullptr.
    TznLink* FindLinkBetween(const TznDatasource* datasource1, const std::string& field1,
                             const TznDatasource* datasource2, const std::string& field2) const;
    // A link datasource1.field1 = datasource2.field2, in ON or WHERE by the part's mode; when
    // a simple link joins these columns already (either way round), that link and no new one;
    // nullptr when no join can hold the condition and it became a criterion of the grid.
    TznLink* CreateLink(TznDatasource* datasource1, const std::string& field1,
                        TznDatasource* datasource2, const std::string& field2);
    // The object datasources of this part named objectName, in FROM order.
    void FindDatasources(const TSQLQualifiedName& objectName, std::vector<TznDatasource*>& list);

protected:
    int GetControlCount() override { return 3; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override;
    // A panel is shown only for the active part.
    bool IsControlVisible(int index) override {
        return index == 1 || (index == 2 && IsOperatorVisible());
    }
    void InitControl(int index) override;
    void UpdateControl(int index) override;
    // Picks the next active part and hands the ORDER BY on, then leaves the query.
    void BeforeDestruction() override;

private:
    // What an add of many objects keeps while it runs, so that no step of it walks every
    // datasource or link of the part.
    struct TAddBatch;
    TznBaseSyntaxProvider* Provider() const;
    TznDatasource* AddObjectIn(const std::string& name, TznPoint position,
                               const std::string& alias, TAddBatch* batch);
    // The links of CreateLinksFromForeignKeys from relations, to the partners batch names
    // when given, else to those FindDatasources finds.
    void CreateLinksFromRelations(TznDatasource* datasource,
                                  const TSQLMetadataRelations& relations, TAddBatch* batch);
    // CreateLink without looking for a link that joins the columns already.
    TznLink* NewLink(TznDatasource* datasource1, const std::string& field1,
                     TznDatasource* datasource2, const std::string& field2);
    // No row sorts any more; a row that stood only for its sort goes.
    void ClearSorts();
    // MoveForward (forward) or MoveBackward.
    void Step(bool forward);
    // For an object whose own name a datasource of the part already answers to (by alias or by
    // name, whatever the schema): the first of name1, name2, ... (its own name and a number)
    // that no datasource answers to; otherwise empty.
    std::string FreeAliasFor(const TSQLFromObject* object, TAddBatch* batch = nullptr);
    // The load steps, in order.
    void LoadSelectItems(std::unique_ptr<TSQLSelectItems> items);
    std::unique_ptr<TSQLExpressionItem> LoadFromClause(std::unique_ptr<TSQLFromClause> from,
                                                       std::unique_ptr<TSQLExpressionItem> where);
    void LoadWhereCriteria(std::unique_ptr<TSQLExpressionItem> where);
    void LoadGroupBy(std::unique_ptr<TSQLGroupByList> groupBy);
    void LoadHavingCriteria(std::unique_ptr<TSQLExpressionItem> having);
    // The build steps, in order; each fills its clause of block.
    void BuildSelectItems(TSQLSubQuerySelectExpression& block);
    void BuildFromClause(TSQLSubQuerySelectExpression& block);
    void BuildWhere(TSQLSubQuerySelectExpression& block);
    void BuildGroupBy(TSQLSubQuerySelectExpression& block);
    void BuildHaving(TSQLSubQuerySelectExpression& block);
    TznDatasource* AddLoadedSource(TznDatasource* datasource, std::unique_ptr<TSQLFromSource> node,
                                   TznPoint position);
    void ShowPanel(bool visible);

    bool UseJoinSyntax = true;
    TznFromClause* FromClause = nullptr;  // owned through Children
    TznSelectList* SelectList = nullptr;  // owned through Children
};
