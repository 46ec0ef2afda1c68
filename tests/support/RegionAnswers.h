#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

// The fake aws tool answers by command, not by region. These make one command answer by the
// region a call passes, for tests of every region at once. A FakeAws must be alive.
namespace test {

// Makes "name" (e.g. "ec2-describe-instances") answer from regionAnswer's files; a region
// without files answers nothing, successfully.
inline void answerByRegion(const QString& name) {
    const QDir answers(qEnvironmentVariable("FAKE_AWS_ANSWERS"));
    QFile script(answers.filePath(name + QStringLiteral(".sh")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("region=''; previous=''\n"
                 "for argument in \"$@\"; do\n"
                 "  [ \"$previous\" = --region ] && region=\"$argument\"; previous=\"$argument\"\n"
                 "done\n"
                 "base=\"$FAKE_AWS_ANSWERS/" +
                 name.toUtf8() +
                 ".$region\"\n"
                 "[ -f \"$base.err\" ] && cat \"$base.err\" >&2\n"
                 "[ -f \"$base.json\" ] && cat \"$base.json\"\n"
                 "exit \"$(cat \"$base.exit\" 2>/dev/null || echo 0)\"\n");
}

// What "name" answers for region.
inline void regionAnswer(const QString& name, const QString& region, const QByteArray& out,
                         int exitCode = 0, const QByteArray& err = {}) {
    const QDir answers(qEnvironmentVariable("FAKE_AWS_ANSWERS"));
    const auto write = [&](const QString& suffix, const QByteArray& content) {
        QFile file(answers.filePath(name + u'.' + region + suffix));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral(".json"), out);
    write(QStringLiteral(".err"), err);
    write(QStringLiteral(".exit"), QByteArray::number(exitCode));
}

} // namespace test
