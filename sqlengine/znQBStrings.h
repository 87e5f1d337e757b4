// The control's user-visible texts: menu captions, criteria-grid titles and error messages
// shared by the engine and the designer. They live in one table looked up by id each time
// they are used, so a translation replaces a text without touching the code that shows it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

enum TznQBStringId : int {
    qbsAscending = 65120,
    qbsDescending = 65121,
    qbsMoveUp = 65122,
    qbsMoveDown = 65123,
    qbsRemoveItem = 65124,
    qbsInsertEmptyItem = 65125,
    qbsEdit = 65126,
    qbsCut = 65127,
    qbsCopy = 65128,
    qbsPaste = 65129,
    qbsSelectAll = 65130,
    qbsAllObjects = 65131,
    qbsMoveBackward = 65136,
    qbsMoveForward = 65137,
    qbsAddTable = 65138,
    qbsAddDerivedTable = 65139,
    qbsUnion = 65140,
    qbsNewUnionSubQuery = 65141,
    qbsEncloseWithBrackets = 65142,
    qbsRemoveBrackets = 65143,
    qbsOutput = 65144,
    qbsExpression = 65145,
    qbsAlias = 65146,
    qbsSortType = 65147,
    qbsSortOrder = 65148,
    qbsGroupBy = 65149,
    qbsCriteria = 65150,
    qbsOr = 65151,
    qbsInvalidFromObject = 65152,
    qbsUnexpectedToken = 65153,  // placeholders: token text, line, column
    qbsCantSelectExpression = 65154,
    qbsCantAssignAlias = 65155,
    qbsNoSyntaxProvider = 65156,
    qbsNoMetadataProvider = 65157,
    qbsNoUnions = 65158,
    qbsNoSubQueryUnions = 65159,
    qbsNoUnionBrackets = 65160,
    qbsNoSubQueryUnionBrackets = 65161,
    qbsRemove = 65162,
    qbsEditDialog = 65163,
    qbsAutofitObjectHeight = 65164,
    qbsAbout = 65165,
    qbsMain = 65166,
    qbsInsertSubQuery = 65167,
    qbsInvalidLogicalExpression = 65181,
    qbsInvalidSelectStatement = 65182,
    qbsInvalidSelectItem = 65183,
    qbsNestingTooDeep = 65184,  // placeholder: the nesting limit
    qbsStatementTooComplex = 65185,
};

// The current text of an id; empty for an id the table does not have.
std::string LoadQBString(int id);

// Translation hook: from now on LoadQBString(id) gives text. RestoreQBStrings undoes every
// replacement.
void ReplaceQBString(int id, std::string_view text);
void RestoreQBStrings();

// Fills the placeholders of a table text in order: %s and %d each take the next argument,
// %% is a percent sign. Never reads past the arguments, so a translated text with the wrong
// placeholders gives a wrong message, not a crash.
std::string FormatQBString(std::string_view format, std::initializer_list<std::string_view> args);
