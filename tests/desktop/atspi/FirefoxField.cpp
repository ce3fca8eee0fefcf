/*
 * Starts Firefox ESR on a page from a throwaway folder and reads the page's state back from its
 * window title. The constructors write the preferences and the page into m_dir, prepare the
 * environment and start the browser, in that order, because Firefox reads both files on its way
 * up. After that nothing is exchanged with the page directly: dump() asks xdotool for the window's
 * name and lets ChromiumField decode it. The title passed at construction ties the two halves
 * together, since it is also what the decoding is given.
 */
#include "FirefoxField.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace quill::testing {

namespace {

// Accessibility not disabled (a fresh profile has it off until something asks); no default-browser
// question, welcome, what's-new or session pages; no update, telemetry, safe-browsing, remote settings
// or connectivity requests.
constexpr char kUserPrefs[] = R"(user_pref("accessibility.force_disabled", -1);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("browser.search.update", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.remote.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("browser.region.network.url", "");
user_pref("geo.provider.network.url", "");
user_pref("browser.newtabpage.enabled", false);
user_pref("extensions.pocket.enabled", false);
user_pref("identity.fxaccounts.enabled", false);
)";

} // namespace

// Builds the stock page for `kind` and delegates, so both constructors share one start sequence.
FirefoxField::FirefoxField(const QString& title, ChromiumField::Kind kind)
    : FirefoxField(title, ChromiumField::page(title, kind)) {}

FirefoxField::FirefoxField(const QString& title, const QByteArray& content)
    : m_title(title) {
    const QString profile = m_dir.filePath(QStringLiteral("profile"));
    (void)QDir().mkpath(profile);
    // Firefox applies user.js from the profile folder at startup, so it has to be complete before
    // the process starts.
    QFile prefs(profile + QStringLiteral("/user.js"));
    if (prefs.open(QIODevice::WriteOnly)) {
        prefs.write(kUserPrefs);
        prefs.close();
    }
    const QString page = m_dir.filePath(QStringLiteral("field.html"));
    QFile file(page);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.close();
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    // Its GTK front end registers with the accessibility bus by itself, as on a user's desktop.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    // An inherited address would point the accessibility library at that bus instead of the one
    // the desktop session announces.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("firefox.log")));
    // Without these switches a Firefox that is already running could take over the page and this
    // process would exit, leaving pid() and windowID() with no window to find.
    m_process.start(QStringLiteral("firefox-esr"),
                    {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"),
                     QStringLiteral("--profile"), profile, QUrl::fromLocalFile(page).toString()});
    (void)m_process.waitForStarted(5000);
}

FirefoxField::~FirefoxField() = default;

bool FirefoxField::installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).isEmpty();
}

// The window is looked up anew on each call. Before it shows, or when xdotool fails, a null string
// goes to the decoder in place of a name.
QJsonObject FirefoxField::dump() const {
    const QString id = windowID();
    return ChromiumField::fromWindowName(
        id.isEmpty() ? QString() : xdotool({QStringLiteral("getwindowname"), id}).value_or(QString()),
        m_title);
}

} // namespace quill::testing
