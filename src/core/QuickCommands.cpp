/*
 * Builds the fixed list of read-only aws tool commands offered as one-click queries, each with a
 * title, an icon name, a description and the arguments after the program name. Only the cost query
 * depends on the time passed in; every other entry is constant. The last field is false for the
 * first eight entries and true for the last six.
 */
#include "core/QuickCommands.h"

#include <QDate>

namespace {

// Cost Explorer dates are UTC days; its End is exclusive, so tomorrow includes all of today.
QString costCommand(const QDateTime& now) {
    // Converting to UTC first matters: a local evening can already be the next UTC day, and the
    // period must match Cost Explorer's UTC days.
    const QDate today = now.toUTC().date();
    // The period starts on the first of the current UTC month, so on the first day it covers just
    // that one day.
    const QDate monthStart(today.year(), today.month(), 1);
    // On the last day of a month, addDays rolls End into the next month, which is still correct
    // because End is exclusive. The region is pinned in the command, unlike the other entries,
    // which carry no --region and so use whatever region the profile gives. Output is a table of
    // service name and amount.
    return QStringLiteral("ce get-cost-and-usage --time-period Start=") +
           monthStart.toString(Qt::ISODate) + QStringLiteral(",End=") +
           today.addDays(1).toString(Qt::ISODate) +
           QStringLiteral(" --granularity MONTHLY --metrics UnblendedCost --group-by "
                          "Type=DIMENSION,Key=SERVICE") +
           QStringLiteral(" --query \"ResultsByTime[].Groups[].[Keys[0],Metrics.UnblendedCost."
                          "Amount]\" --output table --region us-east-1");
}

} // namespace

// Entries are built in this order on each call and none are filtered, so callers get all fourteen;
// passing the current time gives a cost query for the month as it stands now.
QList<QuickCommand> QuickCommand::all(const QDateTime& now) {
    // The double quotes inside the commands group each --query expression into one argument.
    return {
        {QStringLiteral("Who am I"), QStringLiteral("person.crop.circle"),
         QStringLiteral("The account and role you are signed in as."),
         QStringLiteral("sts get-caller-identity"), false},
        {QStringLiteral("Running servers"), QStringLiteral("server.rack"),
         QStringLiteral("EC2 instances that are running now."),
         QStringLiteral("ec2 describe-instances --filters Name=instance-state-name,Values=running "
                        "--query \"Reservations[].Instances[].[Tags[?Key=='Name']|[0].Value,"
                        "InstanceId,InstanceType,State.Name]\" --output table"),
         false},
        {QStringLiteral("Databases"), QStringLiteral("cylinder.split.1x2"),
         QStringLiteral("RDS databases and whether they are available or stopped."),
         QStringLiteral("rds describe-db-instances --query "
                        "\"DBInstances[].[DBInstanceIdentifier,DBInstanceStatus,Engine]\" "
                        "--output table"),
         false},
        {QStringLiteral("Container clusters"), QStringLiteral("square.stack.3d.up"),
         QStringLiteral("ECS clusters in this region."), QStringLiteral("ecs list-clusters"),
         false},
        {QStringLiteral("Load balancers"), QStringLiteral("arrow.triangle.branch"),
         QStringLiteral("Load balancers in this region. They bill by the hour while they exist."),
         QStringLiteral("elbv2 describe-load-balancers --query "
                        "\"LoadBalancers[].[LoadBalancerName,Type,State.Code]\" --output table"),
         false},
        {QStringLiteral("Buckets"), QStringLiteral("archivebox"),
         QStringLiteral("S3 buckets in the account."), QStringLiteral("s3 ls"), false},
        {QStringLiteral("Functions"), QStringLiteral("function"),
         QStringLiteral("Lambda functions in this region."),
         QStringLiteral("lambda list-functions --query \"Functions[].[FunctionName,Runtime]\" "
                        "--output table"),
         false},
        {QStringLiteral("Cost this month"), QStringLiteral("dollarsign.circle"),
         QStringLiteral("Charges so far this month, by service. Cost Explorer bills $0.01 per "
                        "request."),
         costCommand(now), false},
        {QStringLiteral("Open firewall rules"), QStringLiteral("lock.open"),
         QStringLiteral("Security groups that allow traffic from anywhere on the internet "
                        "(0.0.0.0/0)."),
         QStringLiteral("ec2 describe-security-groups --filters "
                        "Name=ip-permission.cidr,Values=0.0.0.0/0 --query "
                        "\"SecurityGroups[].[GroupId,GroupName,VpcId]\" --output table"),
         true},
        {QStringLiteral("Unencrypted disks"), QStringLiteral("externaldrive.badge.xmark"),
         QStringLiteral("EBS disks in this region that are not encrypted."),
         QStringLiteral("ec2 describe-volumes --filters Name=encrypted,Values=false --query "
                        "\"Volumes[].[VolumeId,Size,State]\" --output table"),
         true},
        {QStringLiteral("IAM users"), QStringLiteral("person.2"),
         QStringLiteral("People and keys with access. Compare with MFA devices to spot users "
                        "without MFA."),
         QStringLiteral("iam list-users --query "
                        "\"Users[].[UserName,CreateDate,PasswordLastUsed]\" --output table"),
         true},
        {QStringLiteral("MFA devices"), QStringLiteral("key"),
         QStringLiteral("Which users have an MFA device set up."),
         QStringLiteral("iam list-virtual-mfa-devices --query "
                        "\"VirtualMFADevices[].[User.UserName,SerialNumber]\" --output table"),
         true},
        {QStringLiteral("Secrets"), QStringLiteral("lock"),
         QStringLiteral("Names of stored secrets and when they last changed. Never shows the "
                        "values."),
         QStringLiteral("secretsmanager list-secrets --query "
                        "\"SecretList[].[Name,LastChangedDate]\" --output table"),
         true},
        {QStringLiteral("Recent sign-ins"), QStringLiteral("clock.arrow.circlepath"),
         QStringLiteral("The last 10 console sign-ins from the audit log."),
         QStringLiteral("cloudtrail lookup-events --lookup-attributes "
                        "AttributeKey=EventName,AttributeValue=ConsoleLogin --max-results 10 "
                        "--query \"Events[].[EventTime,Username]\" --output table"),
         true},
    };
}
