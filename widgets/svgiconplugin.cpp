// Qt's icon-engine plug-in for SVG files, found before Qt's own (the program puts its folder first): every SVG icon,
// those the style sheet names among them, is read when first drawn and parsed once (widgets/lazyicon.h).
#include "widgets/lazyicon.h"

#include <QIconEnginePlugin>

class LazySvgIconPlugin : public QIconEnginePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "svgiconplugin.json")

public:
    QIconEngine *create(const QString &fileName) override { return newLazyIconEngine(fileName); }
};

#include "svgiconplugin.moc"
