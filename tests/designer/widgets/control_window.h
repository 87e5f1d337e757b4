// A query builder filling a top-level window edge to edge, as a host embeds it. Tests and
// benchmarks share it so that every scene measures and probes the same layout.
#pragma once

#include <QHBoxLayout>
#include <QSize>
#include <QWidget>

#include "designer/widgets/znQueryBuilder.h"

inline TznQueryBuilder* PlaceQueryBuilder(
    QWidget& window, QSize size, TznBaseSyntaxProvider* syntax, TznBaseMetadataProvider* metadata,
    const TznQueryModelClasses& classes = TznQueryModelClasses::Default()) {
    window.resize(size);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* control = new TznQueryBuilder(&window, classes);
    layout->addWidget(control);
    control->SetSyntaxProvider(syntax);
    control->SetMetadataProvider(metadata);
    return control;
}
