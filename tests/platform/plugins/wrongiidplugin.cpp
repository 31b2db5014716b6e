// A plug-in that declares an interface id the program does not expect under its name; the loader must refuse it.
#include <QObject>
#include <QtPlugin>

class WrongIidPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.example.SomethingElse/1.0")
};

#include "wrongiidplugin.moc"
