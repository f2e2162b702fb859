#include "Toolbin/web_engine_module.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>

#include <dlfcn.h>
#include <unistd.h>

QT_BEGIN_NAMESPACE
// Qt's own hook for the context every context of the process shares with, which the web engine reads.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace kelvo::toolbin {

namespace {

QtMessageHandler gHandlerBefore = nullptr;

// Qt warns that the attribute belongs before the application object; it is set here on purpose, with the
// context it names made already, which is all it would have done then.
void withoutLateAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts"))) {
        return;
    }
    if (gHandlerBefore != nullptr) {
        gHandlerBefore(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

void makeSharedOpenGLContext() {
    if (qt_gl_global_share_context() != nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    // It goes as the application does, the way the web engine's own would.
    auto* context = new QOpenGLContext();
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        delete qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
    });
    // The views that show the engine's pictures share with that context only under the attribute.
    gHandlerBefore = qInstallMessageHandler(withoutLateAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(gHandlerBefore);
}

} // namespace

WebEngineModule loadWebEngineModule(const std::string& fileName, const std::vector<std::filesystem::path>& folders,
                                    const char* entryName) {
    makeSharedOpenGLContext();
    WebEngineModule module;
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path path = folder / fileName;
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            continue;
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            module.error = reason != nullptr ? reason : "cannot load " + path.string();
            return module;
        }
        module.entry = dlsym(handle, entryName);
        if (module.entry == nullptr) {
            module.error = path.string() + " has no " + entryName;
        }
        return module;
    }
    module.error = fileName + " is in none of the program's folders";
    return module;
}

std::filesystem::path folderOfObjectHolding(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::path(info.dli_fname).parent_path();
}

std::string webEngineRefusalFor(bool root, bool sandboxVariableSet, std::string_view chromiumFlags,
                                const std::vector<std::string>& arguments) {
    if (!root || sandboxVariableSet) {
        return {};
    }
    constexpr std::string_view noSandbox = "--no-sandbox";
    if (std::find(arguments.begin(), arguments.end(), noSandbox) != arguments.end()) {
        return {};
    }
    for (std::size_t start = 0; start < chromiumFlags.size();) {
        const std::size_t end = std::min(chromiumFlags.find(' ', start), chromiumFlags.size());
        if (chromiumFlags.substr(start, end - start) == noSandbox) {
            return {};
        }
        start = end + 1;
    }
    // What a user can do about it: the variable of the README, which works wherever the program is started
    // from (the flag would have to reach the engine's own command line).
    return "Running as root, the web engine needs QTWEBENGINE_DISABLE_SANDBOX=1 in the environment";
}

std::string webEngineRefusal() {
    std::vector<std::string> arguments;
    if (QCoreApplication::instance() != nullptr) {
        for (const QString& argument : QCoreApplication::arguments()) {
            arguments.push_back(argument.toStdString());
        }
    }
    return webEngineRefusalFor(getuid() == 0 || geteuid() == 0,
                               qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                               qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString(), arguments);
}

} // namespace kelvo::toolbin
