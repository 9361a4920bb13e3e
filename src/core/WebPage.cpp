/*
 * Opens a web address in two stages. A running browser is asked over DDE first, and only if no
 * application responds is the program for HTML files looked up and started with the address. That
 * lookup works on a real file, so a small probe file is created for it and deleted afterwards.
 * OpenHelpPage builds the address from server and path and then takes the same route.
 */
#include "core/WebPage.h"

#include "platform/DdeClient.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "platform/Shell.h"

#include <random>

namespace velocitor {

namespace {

constexpr const char* DdeTopic = "Iexplore|WWW_OpenURL";
constexpr const char* ProbeFile = "C:\\test.HTM";
constexpr const char* ProbeContent = "\"<HTML> <\\HTML>\"\r\n";
constexpr int ShowNormal = 1;

std::string TrimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string FreshProbeName(std::mt19937& random) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The bounds are inclusive and sizeof counts the closing null: 36 characters make 37 bytes, so
    // the last index is 35.
    std::uniform_int_distribution<int> pick(0, sizeof Letters - 2);
    std::string name = "C:\\test-";
    for (int i = 0; i < 6; ++i) {
        name += Letters[pick(random)];
    }
    return name + ".HTM";
}

} // namespace

std::string HelpAddress(const std::string& webServer, const std::string& path) {
    return "http://" + webServer + path;
}

// The services are kept as references and must outlive the opener.
WebPageOpener::WebPageOpener(IMessageBox& messageBox, IFileSystem& fileSystem,
                             const IPathMapper& paths, IShell& shell, IDdeClient& dde)
    : messageBox_(messageBox), fileSystem_(fileSystem), paths_(paths), shell_(shell), dde_(dde) {}

void WebPageOpener::OpenHelpPage(const std::string& webServer, const std::string& path,
                                 const std::string& settingsFile) {
    if (webServer.empty()) {
        messageBox_.Show("The web server of the help pages is not set. Set WebServer under [Help] "
                         "in the settings file " +
                             settingsFile + ".",
                         Mb::OkOnly | Mb::Exclamation, ProgramTitle);
        return;
    }
    OpenWebPage(HelpAddress(webServer, path));
}

void WebPageOpener::OpenWebPage(const std::string& address) {
    // Each step runs only while error is 0, so the first failure skips the rest and its code is
    // what the fallback test below sees.
    int error = dde_.SetLinkTopic(DdeTopic);
    if (error == 0) {
        error = dde_.SetLinkMode(IDdeClient::LinkManual);
    }
    if (error == 0) {
        error = dde_.SetLinkItem("\"" + address + "\",,-1,0x1,,,,");
    }
    if (error == 0) {
        std::string answer;
        error = dde_.LinkRequest(answer);
        if (error == 0) {
            // Stored only after a successful request, so a failed one leaves the earlier answer in
            // place.
            ddeCaption_ = answer;
        }
    }
    if (error == 0) {
        error = dde_.SetLinkMode(IDdeClient::LinkNone);
    }
    // A page opened over DDE returns to the help window, as the fallback does. Any other
    // DDE failure is ignored.
    if (error == IDdeClient::NoApplicationResponded) {
        OpenWithAssociatedProgram(address);
    }
}

void WebPageOpener::OpenWithAssociatedProgram(const std::string& address) {
    // The lookup writes into this text, so it is given its full length beforehand; the padding is
    // taken off again below.
    std::string buffer(255, ' ');
    std::string probeWindows;
    std::string probeNative;
    int found;
    if (CreateProbeFile(probeWindows, probeNative)) {
        found = shell_.FindExecutableA(probeWindows, nullptr, buffer);
    } else {
        // No file can be made on C:: ask for the HTML program directly.
        found = shell_.FindExecutableForType("text/html", buffer);
    }
    std::string browser = TrimSpaces(buffer);
    // A result that ends in a null may be followed by leftover padding, so the text is cut there.
    // Without a null, find gives npos and substr keeps everything.
    browser = browser.substr(0, browser.find('\0'));

    // FindExecutable and ShellExecute report success with a value above 32; 32 itself is still an
    // error.
    if (found <= 32) {
        messageBox_.Show("Could not find associated Browser", Mb::OkOnly | Mb::Exclamation,
                         "Browser Not Found");
    } else if (shell_.ShellExecuteA(ownerWindow_, "open", browser, address, nullptr, ShowNormal) <=
               32) {
        messageBox_.Show("Web Page not Opened", Mb::OkOnly | Mb::Exclamation, "URL Failed");
    }
    // The native name is filled only if this call created the file, which makes it the test for
    // whether there is anything to delete.
    if (!probeNative.empty()) {
        // A probe file that cannot be deleted is left behind; the page is not affected.
        fileSystem_.DeleteFile(probeNative);
    }
}

bool WebPageOpener::CreateProbeFile(std::string& windowsName, std::string& nativeName) {
    // Never the name of an existing file: its content must not be lost.
    std::mt19937 random{std::random_device{}()};
    windowsName = ProbeFile;
    // The fixed name is tried first, then up to 99 random ones. Only a name already in use leads
    // to another try; a failed creation ends the loop, as another name on the same drive is not
    // attempted.
    for (int attempt = 0; attempt < 100; ++attempt) {
        nativeName = paths_.ToNative(windowsName);
        std::string reason;
        const auto result = nativeName.empty()
                                ? IFileSystem::NewFile::Failed
                                : fileSystem_.CreateNewFile(nativeName, ProbeContent, reason);
        if (result == IFileSystem::NewFile::Created) {
            return true;
        }
        if (result == IFileSystem::NewFile::Failed) {
            break;
        }
        windowsName = FreshProbeName(random);
    }
    // The last name tried may belong to somebody else's file. Were it left in nativeName, the
    // caller would delete that file.
    windowsName.clear();
    nativeName.clear();
    return false;
}

} // namespace velocitor
