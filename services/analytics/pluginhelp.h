#pragma once

class EGaInterface;

// Finds the analytics plug-in in the plug-in registry.
class PluginHelp
{
public:
    // Null when the plug-in was not loaded or is not an analytics plug-in. The object belongs to its first user, the
    // analytics front.
    EGaInterface *getEGaInterface() const;
};
