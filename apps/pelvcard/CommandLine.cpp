/*
 * Runs one export, import or sync from the command line and turns its outcome into printed text
 * and an exit status. RunCommandLine reads the arguments from left to right; at --sync it hands
 * the whole list to SyncCommand, which parses it anew by stricter rules of its own. Export and
 * import first settle whether the output file may be replaced, then write it in one call.
 * Arguments are checked before a password is read or a book is touched, so status 2 means that
 * nothing was done. Failures are told on stderr.
 */
#include "apps/pelvcard/CommandLine.h"

#include "apps/pelvcard/PasswordPrompt.h"
#include "apps/pelvcard/SyncSession.h"
#include "carddav/DavSession.h"
#include "carddav/ServerAddress.h"
#include "cards/CardFiles.h"
#include "desktop/Console.h"
#include "desktop/Credentials.h"
#include "storage/SafeFile.h"
#include "sync/OpenAddressBook.h"
#include "sync/Sync.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Goes through QString::fromUtf8 before printing, so its bytes must be UTF-8. The statuses listed
// at its end are those returned by Finished, SyncCommand and RunCommandLine; a new one belongs in
// both places.
const char usage[] = "使い方:\n"
                     "  pelvcard         窓を開きます\n"
                     "  pelvcard --export BOOK OUT.vcf [--v21] [--force]\n"
                     "                   データーファイルをvCardに書き出します\n"
                     "  pelvcard --import IN.vcf [--into BOOK] OUT [--force]\n"
                     "                   vCardをデーターファイルに取り込みます\n"
                     "  --v21    携帯電話向けのvCard 2.1（Shift_JIS）で書き出します\n"
                     "           （既定はvCard 3.0、UTF-8）\n"
                     "  --into   既にあるデーターファイル BOOK に追加したものを OUT に保存します\n"
                     "           （OUT に項目があれば、--into OUT で追加するか --force で\n"
                     "           置き換えます）\n"
                     "  --force  OUT が既にあれば置き換えます（付けなければ何も書きません）\n"
                     "  --       これより後はすべてファイル名です（- で始まる名前に）\n"
                     "  ふりがなが分からないカードは取り込まず、名前と理由を示します。\n"
                     "  pelvcard --sync BOOK --server URL --user NAME [--addressbook NAME] [--dry-run]\n"
                     "           [--allow-deletes] [--force-delete] [--password-stdin]\n"
                     "           [--accept-certificate FINGERPRINT] [--timeout SECONDS]\n"
                     "                   BOOK をCardDAVのアドレス帳に合わせます（記録は BOOK.sync）\n"
                     "  --addressbook    同期するアドレス帳の名前（既定は前回のもの、初めては\n"
                     "                   最初のもの）\n"
                     "  --dry-run        変わるところを示すだけで、何も書き換えません\n"
                     "  --allow-deletes  サーバーで削除されたカードの項目も削除します\n"
                     "                   （付けなければ残して名前を示し、ほかは同期します）\n"
                     "  --force-delete   アドレス帳が空に見えるときや、カードの項目の半分より\n"
                     "                   多く（10件より多く）が一度に削除されるか変わるときも\n"
                     "                   同期します（--allow-deletes を含みます）\n"
                     "  --password-stdin パスワードを標準入力の1行目から読みます\n"
                     "                   （既定はキーチェーンに保存したもの、なければ端末で尋ね、\n"
                     "                   同期できたらキーチェーンに保存します）\n"
                     "  --accept-certificate FINGERPRINT\n"
                     "                   このコンピューターが信頼しない証明書を、\n"
                     "                   指紋（SHA-256）が同じときだけ受け入れます\n"
                     "                   （BOOK.sync に記録され、次からは要りません）\n"
                     "  --timeout SECONDS サーバーとのやり取りをこの秒数でやめます（既定は900秒）\n"
                     "終了状態:\n"
                     "  0  すべて書き出した、すべて取り込んだ、または同期した\n"
                     "  1  失敗した、または取り込める項目がなかった（何も書いていません）\n"
                     "  2  引数が違う（何もしていません）\n"
                     "  3  取り込んだが、電話番号のあるカードの一部を取り込めなかった\n"
                     "     （理由は標準エラー出力に）\n"
                     "  4  同期を安全のため中止した（何も変えていません）\n"
                     "  5  同期した（サーバーで削除されたカードの項目は残しました）\n"
                     "  6  データーファイルが使用中（同期していません）\n";

// Adds the final line break only where it is missing, so reports that end with one and short
// messages without one come out alike.
void Print(std::FILE* to, const QString& text) {
    WriteText(to, text.endsWith(u'\n') ? text : text + u'\n');
}

// Returns the status besides printing, so that a caller can end with it. Without an argument to
// name, only the usage is shown.
int WrongArguments(const QString& argument = {}) {
    if (!argument.isEmpty()) {
        Print(stderr, QStringLiteral("「%1」は使えない引数です。").arg(argument));
    }
    Print(stderr, QString::fromUtf8(usage));
    return 2;
}

// What the user can do about a refusal of the server's.
QString Advice(const SourceAccess& access) {
    // SyncCommand appends this text to the report, hence the line break that opens each one. A
    // refused certificate is looked at first; with neither refusal the result is empty.
    if (!access.refusedFingerprint.isEmpty()) {
        return QStringLiteral("\n証明書が正しいことを確かめてから受け入れるには、同じ引数に\n"
                              "  --accept-certificate %1\nを加えて同期して下さい。")
            .arg(QString::fromLatin1(access.refusedFingerprint));
    }
    if (access.passwordRefused) {
        return QStringLiteral("\nパスワードが拒否されました（キーチェーンには保存していません）。");
    }
    return {};
}

// pelvcard --sync: the password never on the command line.
int NoPassword() {
    Print(stderr,
          QStringLiteral("パスワードを読めませんでした（端末がなければ --password-stdin を使って下さい）。"));
    return 1;
}

// What --sync was given; nothing when the arguments are wrong.
struct SyncArguments {
    // Book, server and user have no flag for being given: empty means not given, and
    // ParseSyncArguments lets none of the three through empty.
    QString book;
    SyncAccount account;
    bool dryRun = false;
    bool allowDeletes = false;
    bool forceDelete = false;
    bool passwordStdin = false;
    // As typed; SyncCommand puts its canonical form into the account.
    QString certificate;
    int timeoutSeconds = defaultSyncSeconds;
};

// Goes through the whole list again from index 1, --sync included, so the options may stand in any
// order. Anything it does not know, such as --force or a bare file name, makes the whole command
// wrong.
std::optional<SyncArguments> ParseSyncArguments(const QStringList& arguments) {
    SyncArguments a;
    QString timeout;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Options that take a value point at the place where it is stored; for flags and unknown
        // arguments the pointer is null and the branches below decide.
        QString* value = arg == u"--sync"                 ? &a.book
                         : arg == u"--timeout"            ? &timeout
                         : arg == u"--server"             ? &a.account.server
                         : arg == u"--user"               ? &a.account.user
                         : arg == u"--addressbook"        ? &a.account.addressBook
                         : arg == u"--accept-certificate" ? &a.certificate
                                                          : nullptr;
        if (value) {
            // Steps on to the value and refuses three cases: none follows, the option was already
            // given (its place is filled), or the value is empty, which would look like not given.
            // A value may begin with "-", as it is taken without a look at its form.
            if (++i >= arguments.size() || !value->isEmpty() || arguments[i].isEmpty()) {
                return std::nullopt;
            }
            *value = arguments[i];
        } else if (arg == u"--dry-run") {
            a.dryRun = true;
        } else if (arg == u"--allow-deletes") {
            a.allowDeletes = true;
        } else if (arg == u"--force-delete") {
            // Forcing a sweep includes allowing removals; otherwise confirmRemovals would still
            // answer no.
            a.allowDeletes = true;
            a.forceDelete = true;
        } else if (arg == u"--password-stdin") {
            a.passwordStdin = true;
        } else {
            return std::nullopt;
        }
    }
    // Stays true when --timeout is absent, so that the default number of seconds passes the check
    // below.
    bool seconds = true;
    if (!timeout.isEmpty()) {
        a.timeoutSeconds = timeout.toInt(&seconds);
    }
    // The timeout must be a whole number from 1 to 86400, one day: "90" gives 90, while "0",
    // "86401" and "5m" are refused, the last because toInt sets seconds to false. A fingerprint is
    // checked only if one was given.
    if (a.book.isEmpty() || a.account.server.isEmpty() || a.account.user.isEmpty() ||
        (!a.certificate.isEmpty() && CanonicalFingerprint(a.certificate).isEmpty()) || !seconds ||
        a.timeoutSeconds <= 0 || a.timeoutSeconds > 24 * 60 * 60) {
        return std::nullopt;
    }
    return a;
}

// The outcome told, and the exit status a script acts on.
int Finished(const SyncOutcome& outcome) {
    // Only Done and Kept go to stdout. The hint at --force-delete is added to a stop only when a
    // sweep caused it, since the option would not help with another cause.
    switch (outcome.status) {
    case SyncOutcome::Status::Done:
        Print(stdout, outcome.report);
        return 0;
    case SyncOutcome::Status::Kept:
        Print(stdout,
              outcome.report +
                  QStringLiteral("\n残した項目を削除するには --allow-deletes を付けて同期して下さい。"));
        return 5;
    case SyncOutcome::Status::Failed:
        Print(stderr, outcome.report);
        return 1;
    case SyncOutcome::Status::Stopped:
        Print(stderr,
              outcome.report + (outcome.sweep ? QStringLiteral("\nそれでも同期するには --force-delete "
                                                               "を付けて同期して下さい。")
                                              : QString()));
        return 4;
    case SyncOutcome::Status::Busy:
        Print(stderr, outcome.report);
        return 6;
    }
    // Reached only with a value outside the enumerators; it counts as a failure.
    return 1;
}

// Collects the account, the password source and the answers to the sync's questions, then leaves
// the work to a single SyncSession call. What follows that call only translates its result into
// messages and a status.
int SyncCommand(const QStringList& arguments) {
    const std::optional<SyncArguments> parsed = ParseSyncArguments(arguments);
    if (!parsed) {
        return WrongArguments();
    }
    const QString& book = parsed->book;
    SyncAccount account = parsed->account;
    const bool dryRun = parsed->dryRun;
    const bool allowDeletes = parsed->allowDeletes;
    const bool forceDelete = parsed->forceDelete;
    const bool passwordStdin = parsed->passwordStdin;
    const QString& certificate = parsed->certificate;
    const int timeoutSeconds = parsed->timeoutSeconds;
    // Before any password is read or anything written.
    const QString addressError = ParseServerAddress(account.server).error;
    // The status of a wrong argument, but with the reason instead of the usage.
    if (!addressError.isEmpty()) {
        Print(stderr, addressError);
        return 2;
    }
    // The keychain only for a password that the user types: a script keeps its own.
    std::unique_ptr<Credentials> keychain;
    std::optional<QString> password;
    if (passwordStdin) {
        std::string line;
        // Fails only when the input ends before any character. An empty line is therefore an empty
        // password, not a missing one, and a last line without a line break still counts.
        if (!std::getline(std::cin, line)) {
            return NoPassword();
        }
        // getline removes only the line feed; input with CR LF endings would otherwise leave a
        // "\r" as the password's last character.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        password = QString::fromStdString(line);
        std::fill(line.begin(), line.end(), '\0');
    } else {
        keychain = SystemCredentials();
    }
    // Has to come before the certificate is set: a fingerprint given on the command line then
    // replaces whatever the remembered account holds.
    account = RememberedAccount(book, account);
    if (!certificate.isEmpty()) {
        account.certificate = CanonicalFingerprint(certificate);
    }
    const std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    SyncOptions options;
    options.dryRun = dryRun;
    options.timeoutSeconds = timeoutSeconds;
    // Nobody is asked in the middle of a command-line sync: the flags given at the start answer
    // both questions, however many entries they concern.
    options.confirmRemovals = [allowDeletes](const std::vector<CardEntry>&) { return allowDeletes; };
    options.confirmSweep = [forceDelete](const SweepingChange&) { return forceDelete; };
    SessionPrompts prompts;
    // With --password-stdin there is no prompt to fall back on, and keychain is null as well. The
    // prompt holds account by reference, so account must outlive the SyncSession call.
    if (!passwordStdin) {
        prompts.password = [&account] {
            return AskPasswordOnTerminal(QStringLiteral("%1 のパスワード: ").arg(account.user));
        };
    }
    prompts.keychainUnread = [](const QString& error) {
        Print(stderr, QStringLiteral("キーチェーンを読めませんでした（%1）。").arg(error));
    };
    prompts.keptRefused = [] {
        Print(stderr, QStringLiteral("キーチェーンに保存したパスワードが拒否されました。"));
    };
    const SessionResult session =
        SyncSession(book, account, std::move(password), keychain.get(), options, dictionary.get(), prompts);
    if (session.noPassword) {
        return NoPassword();
    }
    const SyncOutcome& outcome = session.outcome;
    // Comes before Finished because both refusals need advice that the status alone does not
    // carry. No certificate prompt is set here, so an unknown certificate is accepted only by
    // running the command again with the option.
    if (session.access.passwordRefused || !session.access.refusedFingerprint.isEmpty()) {
        Print(stderr, outcome.report + Advice(session.access));
        return 1;
    }
    // Only a warning: the exit status still tells how the sync itself went.
    if (!session.storeError.isEmpty()) {
        Print(
            stderr,
            QStringLiteral("パスワードをキーチェーンに保存できませんでした（%1）。").arg(session.storeError));
    }
    return Finished(outcome);
}

} // namespace

// Gathers flags and file names in any order, checks the combination once all are read, then
// decides about replacing the output before the export or import starts.
int RunCommandLine(const QStringList& arguments) {
    QStringList plain;
    bool v21 = false;
    bool force = false;
    QString direction;
    QString into;
    // The usage is asked for alone; beside a command it is a wrong argument, not a file.
    if (arguments.size() == 2 && (arguments[1] == u"--help" || arguments[1] == u"-h")) {
        Print(stdout, QString::fromUtf8(usage));
        return 0;
    }
    // Becomes false at "--"; from then on even "--sync" or "--force" is a file name.
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!options) {
            plain << a;
        } else if (a == u"--") {
            options = false;
        } else if (a == u"--sync") {
            // Passes the full list, not the rest, so options that stood before --sync are parsed
            // too, and an export or import option among them is refused there.
            return SyncCommand(arguments);
        } else if (a == u"--export" || a == u"--import") {
            // One direction for each run: --export with --import is refused, and so is either one
            // twice.
            if (!direction.isEmpty()) {
                return WrongArguments();
            }
            direction = a;
        } else if (a == u"--v21") {
            v21 = true;
        } else if (a == u"--force") {
            force = true;
        } else if (a == u"--into") {
            if (++i >= arguments.size() || !into.isEmpty()) {
                return WrongArguments();
            }
            into = arguments[i];
        } else if (a.startsWith(u'-') && a != u"-") {
            // Only an unknown option is named in the message. A lone "-" does not come here; it is
            // kept as a file name.
            return WrongArguments(a);
        } else {
            plain << a;
        }
    }
    const bool exporting = direction == u"--export";
    // Both directions need exactly two names, input and output. --into belongs to importing only
    // and --v21 to exporting only.
    if (direction.isEmpty() || plain.size() != 2 || (exporting && !into.isEmpty()) || (!exporting && v21)) {
        return WrongArguments();
    }
    const QString& output = plain[1];
    // A script cannot answer the window's question, so replacing is asked for up front. A link
    // that leads nowhere is there too: writing would create the file it names.
    QString replaced;
    // Adding to a book in place (--into and OUT being the same file) replaces nothing, so it needs
    // no --force.
    if (NameTaken(output) && !(!into.isEmpty() && SameFile(into, output))) {
        // Empty when exporting, or when no count is to be had; comparing an empty optional with 0
        // gives false, so such a file needs --force. Only a count of exactly 0 lets an import go
        // on without it.
        const std::optional<int> entries = exporting ? std::nullopt : BookEntryCount(output);
        if (entries == 0) {
            // An empty book, such as the one a new program folder holds, loses nothing: the cards
            // are added to it, in the capacity it has.
            if (into.isEmpty()) {
                into = output;
            }
        } else if (!force) {
            // For an import onto a book of 12 entries without --force, the message names the 12
            // and offers --into; a file without a count gets the shorter text.
            Print(stderr, entries
                              ? QStringLiteral(
                                    "%1 には既に%2件の項目があります。カードを追加するには --into %1 を"
                                    "付けて下さい（--force を付けると置き換え、%2件の項目はなくなります）。")
                                    .arg(output)
                                    .arg(*entries)
                              : QStringLiteral("%1 は既にあります。置き換えるには --force を付けて下さい。")
                                    .arg(output));
            return 1;
        } else if (entries) {
            // Only prepared here; it is printed if the import succeeds, as a failed one must not
            // claim that the entries are gone.
            replaced = QStringLiteral("%1 にあった%2件の項目は置き換えたのでなくなりました。\n")
                           .arg(output)
                           .arg(*entries);
        }
    }
    const std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    const CardFileResult result =
        exporting ? ExportFile(plain[0], output, v21 ? VCard::Version::V21 : VCard::Version::V30,
                               dictionary.get(), LinkedEntries(plain[0]))
                  : ImportFile(plain[0], into, output, dictionary.get());
    // An import that left cards out goes to stderr although it wrote its file, so that a script
    // that discards stdout still shows the reasons.
    Print(result.ok && result.leftOut == 0 ? stdout : stderr,
          (result.ok ? replaced : QString()) + result.report);
    if (!result.ok) {
        return 1;
    }
    // Example: a good import with two cards in leftOut gives 3, with none 0.
    return result.leftOut > 0 ? 3 : 0;
}
