#pragma once

#include <memory>

class HistoryConfig;
class ConvertConfig;
class appConfig;

// The process-wide holder of the configuration files, reached as Singleton<PDFClientConfig>::instance().
// Creating it loads the history, the conversion settings and the preferences, in that order, writing their
// factory values. GUI thread only.
class PDFClientConfig
{
public:
    PDFClientConfig();
    ~PDFClientConfig();
    PDFClientConfig(const PDFClientConfig &) = delete;
    PDFClientConfig &operator=(const PDFClientConfig &) = delete;

    // Owned by the holder; never null.
    HistoryConfig *historyConfig() const { return m_historyConfig.get(); }
    ConvertConfig *convertConfig() const { return m_convertConfig.get(); }
    appConfig *appCfg() const { return m_appConfig.get(); }

private:
    std::unique_ptr<HistoryConfig> m_historyConfig;
    std::unique_ptr<ConvertConfig> m_convertConfig;
    std::unique_ptr<appConfig> m_appConfig;
};
