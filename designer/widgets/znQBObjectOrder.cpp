// Locale-aware listing order of object names, with sort keys so that ten thousand names sort
// in milliseconds.
#include "designer/widgets/znQBObjectOrder.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>

std::vector<int> LocaleAwareOrder(const TznObjectNameList& list, bool distinct) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C locale has no case-folding keys: its texts are folded here.
    const bool plain = collator.locale().language() == QLocale::C;
    std::vector<QString> folded;
    std::vector<QCollatorSortKey> keys;
    if (plain)
        folded.reserve(list.size());
    else
        keys.reserve(list.size());
    for (const TznObjectNameItem& item : list) {
        QString text = QString::fromStdString(item.Text);
        if (plain)
            folded.push_back(text.toCaseFolded());
        else
            keys.push_back(collator.sortKey(text));
    }
    auto compare = [&](int a, int b) {
        return plain ? folded[size_t(a)].compare(folded[size_t(b)])
                     : keys[size_t(a)].compare(keys[size_t(b)]);
    };
    std::vector<int> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    // Stable: of equal texts the one met first in the list stays.
    if (distinct)
        order.erase(std::unique(order.begin(), order.end(),
                                [&](int a, int b) { return compare(a, b) == 0; }),
                    order.end());
    return order;
}
