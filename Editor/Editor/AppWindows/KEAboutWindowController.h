// The About window (the application's icon and version, the credits, and a footer with the copyright line
// and the link "View 3rd party licenses") and the licences window (the licences text, scrolling, read only).
// The credits and licences are HTML files among the application's resources ("Credits.html",
// "Licenses.html"). Each controller builds its window on first use and keeps it. Main thread only.

#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>

class KEAboutWindowController final {
  public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 600;
    static constexpr const char* kLicensesURL = "lattix-legal://licenses";

    explicit KEAboutWindowController(std::filesystem::path resourceFolder);
    ~KEAboutWindowController();

    QWidget* window();
    void showWindow();

    // The credits text, or none when the resource is missing or unreadable.
    static std::optional<QString> creditsHTML(const std::filesystem::path& resourceFolder);
    // The copyright line, a space and the licences link, centred.
    static QString footerHTML();

  private:
    void loadWindow();

    std::filesystem::path resourceFolder_;
    QPointer<QWidget> window_;
};

class KELicensesWindowController final {
  public:
    explicit KELicensesWindowController(std::filesystem::path resourceFolder);
    ~KELicensesWindowController();

    // None when the licences cannot be read: then showing the window shows nothing.
    QWidget* window();
    void showWindow();

  private:
    void loadWindow();

    std::filesystem::path resourceFolder_;
    QPointer<QWidget> window_;
    bool loaded_ = false;
};

// The whole file as UTF-8 text, or none; files above 4 MB are refused.
std::optional<QString> KEReadResourceText(const std::filesystem::path& file);
