// The accounts window's list: 300 accounts with 3 roles each, filtered as the user types, one
// keystroke at a time: the filter over every pair, the table's reset and a repaint.
#include "models/AccountFinder.h"
#include "support/FakeAws.h"
#include "views/accounts/AccountRowsModel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int accountCount = 300;

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A finder that listed 300 accounts through the fake tool, and its table, shown offscreen.
struct Listed {
    QTemporaryDir dir;
    FakeAws aws;
    std::unique_ptr<AccountFinder> finder;
    std::unique_ptr<AccountRowsModel> rows;
    std::unique_ptr<QTableView> table;

    Listed() {
        write(dir.filePath(u"config"_s),
              "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\n"
              "sso_region = eu-west-1\n\n[profile dev]\nsso_session = corp\n"_ba);
        QDir(dir.path()).mkdir(u"cache"_s);
        const QString key =
            QString::fromLatin1(QCryptographicHash::hash("corp", QCryptographicHash::Sha1).toHex());
        write(dir.filePath(u"cache/"_s + key + u".json"_s),
              R"({"accessToken":"t","expiresAt":"2099-01-01T00:00:00Z"})");
        QByteArray accounts = R"({"accountList":[)";
        const QStringList teams{u"Payments"_s, u"Search"_s, u"Data Platform"_s, u"Identity"_s,
                                u"Mobile"_s};
        const QStringList stages{u"Prod"_s, u"Staging"_s, u"Dev"_s};
        for (int i = 0; i < accountCount; ++i)
            accounts += (i ? "," : "") +
                        u"{\"accountId\":\"%1\",\"accountName\":\"Acme %2 %3 %4\","
                        "\"emailAddress\":\"aws+%4@acme.example\"}"_s.arg(100000000000LL + i * 7919)
                            .arg(teams[i % teams.size()], stages[(i / 5) % stages.size()])
                            .arg(i)
                            .toUtf8();
        aws.answer(u"sso-list-accounts"_s, accounts + "]}");
        aws.answer(u"sso-list-account-roles"_s,
                   R"({"roleList":[{"roleName":"AdministratorAccess"},{"roleName":"ReadOnly"},)"
                   R"({"roleName":"Billing"}]})");
        finder = std::make_unique<AccountFinder>(
            u"dev"_s, AccountFinder::Services{Runner{FakeAws::executable(), {}},
                                              dir.filePath(u"config"_s),
                                              dir.filePath(u"credentials"_s),
                                              dir.filePath(u"cache"_s),
                                              {}});
        finder->start();
        QElapsedTimer waited;
        waited.start();
        // Wakes the blocking wait below; with a time limit processEvents would spin instead.
        QTimer wake;
        wake.start(50);
        while (finder->phase() != AccountFinder::Phase::ready) {
            if (finder->phase() == AccountFinder::Phase::failed || waited.elapsed() > 300'000)
                qFatal("listing failed: %s", qPrintable(finder->error()));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (finder->pairs().size() != accountCount * 3)
            qFatal("expected %d pairs", accountCount * 3);
        rows = std::make_unique<AccountRowsModel>(*finder);
        table = std::make_unique<QTableView>();
        table->setModel(rows.get());
        table->resize(760, 420);
        table->show();
        QCoreApplication::processEvents();
    }
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;
};

// Types "payments prod admin" and erases it again, one character per step.
void BM_AccountsFilterKeystroke(benchmark::State& state) {
    // Listing through the fake tool takes seconds: done once, with a fixed number of keystrokes.
    Listed list;
    const QString typed = u"payments prod admin"_s;
    QStringList steps;
    for (qsizetype i = 1; i <= typed.size(); ++i)
        steps << typed.left(i);
    for (qsizetype i = typed.size() - 1; i >= 0; --i)
        steps << typed.left(i);
    qsizetype step = 0;
    for (auto _ : state) {
        list.finder->setFilter(steps[step++ % steps.size()]);
        // The queued reset, the layout and the paint the keystroke causes.
        QCoreApplication::processEvents();
        list.table->viewport()->repaint();
        benchmark::DoNotOptimize(list.rows->rowCount());
    }
    state.counters["pairs"] = static_cast<double>(list.finder->pairs().size());
}
BENCHMARK(BM_AccountsFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(38 * 10);

} // namespace
