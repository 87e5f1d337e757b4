// The frame that edits one SQL layout format (ISQLBuilderSelectFormat): six sections (common,
// SELECT, FROM, WHERE, GROUP BY, HAVING), each a header over a rule and its options. The SQL
// builder page holds three of them, one per format of the control. The frame keeps the one
// format reference it read from and writes straight back into it.
#pragma once

#include <QCheckBox>
#include <QSpinBox>
#include <QWidget>

#include "activex/TessalyXControls_TLB.h"
#include "activex/znPropertyPage.h"

class TSQLFormatFrame : public QWidget {
public:
    explicit TSQLFormatFrame(QWidget* parent = nullptr);

    // The format the frame edits; the next read replaces it.
    ComPtr<ISQLBuilderSelectFormat> Format;

    // Fills the frame from Format (each read checked; a failure raises).
    void ReadFormat();
    // Writes the frame into Format (each write checked; a failure raises).
    void WriteFormat();

    // The rest box follows the top box, the indent follows the rest box.
    void checkNewLineWhereTopClick();
    void checkNewLineWhereRestClick();
    void checkNewLineHavingTopClick();
    void checkNewLineHavingRestClick();

    QCheckBox* checkPartsFromNewLines;
    QCheckBox* checkNewLineAfterKeywords;
    TznNumberBox* editPartIndent;
    TznNumberBox* editGlobalIndent;
    QCheckBox* checkNewLineAfterSelectItem;
    QCheckBox* checkNewLineAfterDatasource;
    QCheckBox* checkNewLineAfterJoin;
    QCheckBox* checkNewLineWhereTop;
    QCheckBox* checkNewLineWhereRest;
    TznNumberBox* editWhereIndent;
    QCheckBox* checkNewLineAfterGroupItem;
    QCheckBox* checkNewLineHavingTop;
    QCheckBox* checkNewLineHavingRest;
    TznNumberBox* editHavingIndent;
};

// The two boxes of a WHERE or HAVING section as one setting: rest checked 3, else top
// checked 2, else 0.
TtsyxNewLineAfter NewLineAfterFromBoxes(bool top, bool rest);
