/*
 * Builds the HTML of a key's link page, along with the name and escaping helpers that the link
 * routes share. render sorts the key's files into a tree of Folder nodes by their safePath parts,
 * adding each file's count and bytes to every folder on its path. It then writes the head, a
 * summary line, a note chosen by the Status kind, a "Download all" link when the files are Ready,
 * and the nested list through renderFolder. The tree holds indexes into key.files, and those same
 * indexes form the download URLs. missing and expired are fixed pages built on the same head and
 * tail.
 */
#include "service/LinkPage.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <vector>

#include "common/HumanFormat.h"

namespace Service {
namespace LinkPage {

namespace {

const char* kHeadStart =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<meta name=\"robots\" content=\"noindex, nofollow\"><meta name=\"referrer\" content=\"no-referrer\">"
    "<title>";
const char* kHeadEnd =
    "</title><style>"
    "body{font:16px/1.5 system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;margin:0;background:#f3f5f8;"
    "color:#1c2330}"
    "main{max-width:46em;margin:0 auto;padding:1.2em 1em 3em}"
    "h1{font-size:1.35em;margin:.4em 0 .2em}"
    ".meta,.note,.size{color:#5a6474}"
    ".meta{margin:0 0 1em}"
    ".key{font-weight:700;letter-spacing:.06em;color:#1c2330}"
    ".card{background:#fff;border-radius:12px;box-shadow:0 1px 3px rgba(20,30,50,.1);padding:.8em 1.1em;margin:1em 0}"
    ".all{display:inline-block;background:#1f63e0;color:#fff;text-decoration:none;padding:.65em 1.2em;"
    "border-radius:8px;font-weight:600;margin:.2em .6em .2em 0}"
    ".all:hover,.all:focus{background:#174fb6}"
    "ul{list-style:none;margin:0;padding:0}"
    "ul ul{margin:.1em 0 .1em .45em;padding-left:.9em;border-left:2px solid #e2e7ee}"
    "li{margin:.3em 0}"
    ".row{display:flex;flex-wrap:wrap;justify-content:space-between;gap:0 1em}"
    ".name{overflow-wrap:anywhere;min-width:0}"
    ".folder>.row>.name{font-weight:600}"
    ".size{white-space:nowrap}"
    "a{color:#1f63e0}"
    ".bar{height:.5em;background:#e2e7ee;border-radius:.25em;overflow:hidden;margin:.5em 0 .2em}"
    ".bar>span{display:block;height:100%;background:#1f63e0}"
    "</style></head><body><main>";

// The title is escaped because it carries file and sender names.
std::string head(const std::string& title) { return kHeadStart + htmlEscape(title) + kHeadEnd; }

const char* kTail = "</main></body></html>";

// Subfolders sit in a std::map, so they render sorted by name. `files` holds indexes into
// KeyRecord::files in the order they were met. `bytes` and `count` total every file beneath the
// folder, nested ones included.
struct Folder {
    std::map<std::string, Folder> folders;
    std::vector<size_t> files;
    uint64_t bytes = 0;
    size_t count = 0;
};

std::string sizeSpan(uint64_t bytes) { return "<span class=\"size\">" + HumanFormat::bytes(bytes) + "</span>"; }

// Subfolders are written before this folder's own files. A folder whose count is 0 reads "empty
// folder", which happens when placeholders were its only entries. A download link carries the
// file's index, which the route resolves, and a percent-encoded base name for the browser.
void renderFolder(const Folder& folder, const KeyRecord& key, bool downloadable, std::string& html)
{
    html += "<ul>";
    for (const auto& sub : folder.folders) {
        const Folder& f = sub.second;
        html += "<li class=\"folder\"><div class=\"row\"><span class=\"name\">" + htmlEscape(sub.first) +
                "/</span><span class=\"size\">" +
                (f.count == 0 ? std::string("empty folder")
                              : std::to_string(f.count) + (f.count == 1 ? " file, " : " files, ") +
                                    HumanFormat::bytes(f.bytes)) +
                "</span></div>";
        // A folder that exists only through a placeholder has no children, so it gets no nested
        // list.
        if (!f.folders.empty() || !f.files.empty())
            renderFolder(f, key, downloadable, html);
        html += "</li>";
    }
    for (size_t i : folder.files) {
        const std::string base = baseName(key.files[i].name);
        html += "<li><div class=\"row\"><span class=\"name\">";
        if (downloadable)
            html += "<a href=\"/link/" + key.linkToken + "/" + std::to_string(i) + "/" + percentEncode(base) + "\">" +
                    htmlEscape(base) + "</a>";
        else
            html += htmlEscape(base);
        html += "</span>" + sizeSpan(key.files[i].size) + "</div></li>";
    }
    html += "</ul>";
}

}  // namespace

// These five replacements stop a name from opening a tag or ending a quoted attribute, with either
// double or single quotes.
std::string htmlEscape(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

// Unreserved characters are kept and every other byte becomes %XX in upper case. A space becomes
// "%20", and each byte of a multi-byte UTF-8 character is escaped on its own.
std::string percentEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

// For example, "a/b/c.txt" gives "c.txt", and a name ending in '/' gives an empty string.
std::string baseName(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string safePath(const std::string& name)
{
    std::string out;
    size_t start = 0;
    // The condition `<=` lets the last part be handled even when it is empty. Traced on
    // "/../a//./b": the parts "", "..", "a", "", "." and "b" leave "a/b".
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..")
            out += (out.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return out;
}

bool isFolderPlaceholder(const std::string& name, uint64_t size) { return size == 0 && baseName(name) == ".empty"; }

// The top-level names are kept in the order they are first seen. For the files "Photos/a.jpg",
// "Photos/b.jpg" and "notes.txt" this gives "Photos and 1 more". Names with an empty safePath are
// skipped, and when none are left the subject is "Files".
std::string subject(const KeyRecord& key, const std::string& sender)
{
    // The first top-level name stands for the rest: a file, or the folder the others are in.
    std::vector<std::string> tops;
    for (const auto& f : key.files) {
        const std::string path = safePath(f.name);
        if (path.empty())
            continue;
        const std::string top = path.substr(0, path.find('/'));
        if (std::find(tops.begin(), tops.end(), top) == tops.end())
            tops.push_back(top);
    }
    std::string text = tops.empty() ? std::string("Files") : tops.front();
    if (tops.size() > 1)
        text += " and " + std::to_string(tops.size() - 1) + " more";
    if (!sender.empty())
        text += " from " + sender;
    return text;
}

std::string asciiFallback(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        if (ch >= 0x80) {
            // One '_' for a whole UTF-8 sequence.
            while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80)
                ++i;
            out += '_';
        } else if (ch < 0x20 || ch == 0x7F || ch == '"' || ch == '\\' || ch == '/' || ch == ';') {
            out += '_';
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out.empty() ? std::string("download") : out;
}

std::string render(const KeyRecord& key, const Status& status)
{
    const bool downloadable = status.kind == Status::Ready;
    Folder root;
    size_t shownFiles = 0;
    uint64_t shownBytes = 0;
    // Every directory part of a path gets a Folder, created on first sight by operator[]. The
    // placeholder check comes after this descent, so a folder holding only a placeholder is still
    // created and shown. `chain` stays valid because std::map never moves its nodes on insertion.
    for (size_t i = 0; i < key.files.size(); ++i) {
        const KeyRecord::File& file = key.files[i];
        const std::string path = safePath(file.name);
        const bool placeholder = isFolderPlaceholder(file.name, file.size);
        Folder* folder = &root;
        std::vector<Folder*> chain = {folder};
        size_t start = 0;
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
            folder = &folder->folders[path.substr(start, slash - start)];
            chain.push_back(folder);
            start = slash + 1;
        }
        if (placeholder || path.empty())
            continue;
        folder->files.push_back(i);
        // The count and bytes are added to the root and to every folder on the path. For
        // "a/b/c.txt" of 10 bytes, the root, a and b each gain one file and 10 bytes, and index i
        // is listed under b.
        for (Folder* f : chain) {
            ++f->count;
            f->bytes += file.size;
        }
        ++shownFiles;
        shownBytes += file.size;
    }

    std::string html = head(subject(key, status.sender) + " \xC2\xB7 Trovanti");
    html += "<h1>Files shared with Trovanti</h1>";
    // The expiry time is shown in UTC. gmtime_r is the thread-safe POSIX form.
    char when[64] = "";
    const std::time_t expires = static_cast<std::time_t>(key.expires);
    std::tm tm{};
    gmtime_r(&expires, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &tm);
    html += "<p class=\"meta\">Key <span class=\"key\">" + htmlEscape(key.key) + "</span> &middot; " +
            std::to_string(shownFiles) + (shownFiles == 1 ? " file, " : " files, ") + HumanFormat::bytes(shownBytes) +
            " &middot; available until " + when + "</p>";
    // totalSize counts every file, including those with an empty safePath that are not shown. The
    // progress below therefore compares against all of the stored files.
    const uint64_t total = key.totalSize();
    switch (status.kind) {
    case Status::Direct:
        html +=
            "<p class=\"card note\">These files go straight from the sender's device. Enter the key in "
            "Trovanti to receive them.</p>";
        break;
    case Status::Uploading: {
        // Floored, so 100% is shown only once every byte is here (and then the page says so).
        const uint64_t stored = std::min(status.stored, total);
        // The cast floors the value, so 999 of 1000 bytes shows 99. A total of 0 shows 0 instead
        // of dividing by zero.
        const unsigned percent = total == 0 ? 0 : static_cast<unsigned>(stored * 100.0 / total);
        html +=
            "<div class=\"card note\"><p>The sender is still uploading: " + std::to_string(percent) + "% (" +
            HumanFormat::bytes(stored) + " of " + HumanFormat::bytes(total) +
            "). Reload this page in a moment.</p><div class=\"bar\"><span style=\"width:" + std::to_string(percent) +
            "%\"></span></div></div>";
        break;
    }
    case Status::Stopped:
        html +=
            "<p class=\"card note\">The sender stopped before the upload was complete, so these files cannot be "
            "downloaded. Ask the sender to share them again.</p>";
        break;
    case Status::Delivered:
        html +=
            "<p class=\"card note\">These files went straight from the sender's device to the receiving device, "
            "so they are not kept here to download.</p>";
        break;
    case Status::Ready: break;
    }
    // The archive link is offered only when everything is here and at least one file is shown.
    if (downloadable && shownFiles > 0)
        html += "<p><a class=\"all\" href=\"/link/" + key.linkToken +
                "/all.zip\" download>Download all</a> <span class=\"size\">ZIP, " + HumanFormat::bytes(shownBytes) +
                " in " + std::to_string(shownFiles) + (shownFiles == 1 ? " file" : " files") + "</span></p>";
    html += "<div class=\"card\">";
    renderFolder(root, key, downloadable, html);
    html += "</div><p class=\"note\">Downloaded " + std::to_string(key.downloads) +
            (key.downloads == 1 ? " time." : " times.") + "</p>" + kTail;
    return html;
}

std::string missing()
{
    return head("Link not found \xC2\xB7 Trovanti") +
           "<h1>Link not found</h1><p class=\"note\">This link has expired or never existed.</p>" + kTail;
}

std::string expired()
{
    return head("Link expired \xC2\xB7 Trovanti") +
           "<h1>This link has expired</h1><p class=\"note\">The files shared under it are no longer available. "
           "Ask the sender to share them again.</p>" +
           kTail;
}

}  // namespace LinkPage
}  // namespace Service
