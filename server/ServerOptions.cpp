#include "server/ServerOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace quillfern::server {
namespace {

struct OptionInfo {
    const char *name;
    const char *variable;
    const char *valueName;
    const char *help;
};

constexpr OptionInfo optionTable[] = {
    {"listen", "QUILLFERN_LISTEN", "host:port", "Address to listen on (default 127.0.0.1:8787)."},
    {"database", "QUILLFERN_DATABASE", "url",
     "sqlite:PATH (default: quillfern.sqlite3 in the user's data folder) or postgresql://USER[:PASSWORD]@HOST:PORT/DB."},
    {"public-url", "QUILLFERN_PUBLIC_URL", "url",
     "Origin at which browsers reach this service, for sign-in callbacks (default http://<listen>)."},
    {"auth-provider", "QUILLFERN_AUTH_PROVIDER", "dev|google",
     "Identity provider: 'dev' (a local development sign-in page, the default) or 'google'."},
    {"google-client-id", "QUILLFERN_GOOGLE_CLIENT_ID", "id", "OAuth client id for Google sign-in."},
    {"google-client-secret", "QUILLFERN_GOOGLE_CLIENT_SECRET", "secret", "OAuth client secret for Google sign-in."},
    {"redirect-uris", "QUILLFERN_REDIRECT_URIS", "list",
     "Comma-separated redirect URIs a client may ask for (default quillfern://oauth/callback)."},
    {"ecb-rates-url", "QUILLFERN_ECB_RATES_URL", "url",
     "Daily reference-rate XML to refresh currency rates from at start and every 12 hours (default: the ECB's "
     "daily reference rates; 'none' keeps the seeded or last stored rates)."},
    {"quotes-file", "QUILLFERN_QUOTES_FILE", "path",
     "Offline quotes CSV (market,symbol,price,currency), consulted after the online source."},
    {"quote-source-url", "QUILLFERN_QUOTE_SOURCE_URL", "url",
     "Base URL of the online CSV quote source (default https://stooq.com; 'none' turns it off)."},
    {"quote-refresh-seconds", "QUILLFERN_QUOTE_REFRESH_SECONDS", "n",
     "How often the prices of every held listing are refreshed from the online source (default 900, 0 = never)."},
    {"session-cache-seconds", "QUILLFERN_SESSION_CACHE_SECONDS", "n",
     "On PostgreSQL, how long a replica may answer a read from a token it confirmed, without asking the "
     "database again (default 5, 0 = never); revocations reach every replica at once."},
    {"max-body-bytes", "QUILLFERN_MAX_BODY_BYTES", "n", "Largest request body accepted (default 2097152)."},
    {"rate-limit", "QUILLFERN_RATE_LIMIT", "n", "Requests per minute allowed per access token (default 600, 0 = no limit)."},
    {"threads", "QUILLFERN_THREADS", "n", "Threads running requests (default 16); idle connections take none."},
    {"max-connections", "QUILLFERN_MAX_CONNECTIONS", "n",
     "Open connections allowed in all (default 4096); beyond it a client is answered 503."},
    {"max-connections-per-address", "QUILLFERN_MAX_CONNECTIONS_PER_ADDRESS", "n",
     "Open connections allowed from one client address (default 256). Behind a proxy every connection comes "
     "from the proxy: raise it to --max-connections and let the proxy limit clients."},
    {"clock-offset-file", "QUILLFERN_CLOCK_OFFSET_FILE", "path",
     "Testing aid: a file holding seconds added to the clock for expiry checks."},
};

bool parseListen(const QString &text, ServerOptions &options)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return false;
    options.listenHost = text.left(colon);
    if (options.listenHost.startsWith(QLatin1Char('[')) && options.listenHost.endsWith(QLatin1Char(']')))
        options.listenHost = options.listenHost.mid(1, options.listenHost.size() - 2);
    options.listenPort = port;
    return true;
}

bool parseCount(const QString &text, qint64 minimum, qint64 &out)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < minimum)
        return false;
    out = value;
    return true;
}

} // namespace

QString defaultDatabaseURL()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.local/share");
    return QStringLiteral("sqlite:") + folder + QStringLiteral("/quillfern/quillfern.sqlite3");
}

OptionsOutcome parseServerOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillfern's portfolio service: sign-in, portfolio storage, reference data and prices.\n"
                       "Every option may also be set through the environment variable shown with it."));
    parser.addHelpOption();
    for (const OptionInfo &info : optionTable) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(info.name),
                                            QString::fromLatin1(info.help) + QStringLiteral(" [")
                                                + QString::fromLatin1(info.variable) + QLatin1Char(']'),
                                            QString::fromLatin1(info.valueName)));
    }
    parser.addOption(QCommandLineOption(QStringLiteral("quiet"), QStringLiteral("Do not log requests. [QUILLFERN_QUIET=1]")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("demo-quotes"),
        QStringLiteral("Answer what the online source does not know from the built-in demo prices, labelled as "
                       "demo prices. [QUILLFERN_DEMO_QUOTES=1]")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("seed-demo"),
        QStringLiteral("Give the development account of this email a sample portfolio, creating the account when "
                       "missing, then exit. An account that already holds a portfolio is left as it is."),
        QStringLiteral("email")));

    OptionsOutcome outcome;
    if (!parser.parse(arguments)) {
        outcome.message = parser.errorText() + QStringLiteral("\n\n") + parser.helpText();
        outcome.exitCode = 2;
        return outcome;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        outcome.message = parser.helpText();
        return outcome;
    }

    const auto value = [&parser](const OptionInfo &info) -> std::optional<QString> {
        const QString name = QString::fromLatin1(info.name);
        if (parser.isSet(name))
            return parser.value(name);
        const QByteArray fromEnvironment = qgetenv(info.variable);
        if (!fromEnvironment.isEmpty())
            return QString::fromLocal8Bit(fromEnvironment);
        return std::nullopt;
    };

    ServerOptions options;
    QString problem;
    for (const OptionInfo &info : optionTable) {
        const std::optional<QString> given = value(info);
        if (!given)
            continue;
        const QString name = QString::fromLatin1(info.name);
        qint64 number = 0;
        if (name == QLatin1String("listen")) {
            if (!parseListen(*given, options))
                problem = QStringLiteral("--listen wants host:port, not '%1'.").arg(*given);
        } else if (name == QLatin1String("database")) {
            options.database = *given;
        } else if (name == QLatin1String("public-url")) {
            options.publicURL = *given;
        } else if (name == QLatin1String("auth-provider")) {
            options.authProvider = given->toLower();
            if (options.authProvider != QLatin1String("dev") && options.authProvider != QLatin1String("google"))
                problem = QStringLiteral("--auth-provider is 'dev' or 'google', not '%1'.").arg(*given);
        } else if (name == QLatin1String("google-client-id")) {
            options.googleClientID = *given;
        } else if (name == QLatin1String("google-client-secret")) {
            options.googleClientSecret = *given;
        } else if (name == QLatin1String("redirect-uris")) {
            options.redirectURIs = given->split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString &uri : options.redirectURIs)
                uri = uri.trimmed();
        } else if (name == QLatin1String("ecb-rates-url")) {
            options.ecbRatesURL = *given;
        } else if (name == QLatin1String("quotes-file")) {
            options.quotesFile = *given;
        } else if (name == QLatin1String("quote-source-url")) {
            options.quoteSourceURL = *given;
        } else if (name == QLatin1String("quote-refresh-seconds")) {
            if (parseCount(*given, 0, number) && number <= 86400)
                options.quoteRefreshSeconds = int(number);
            else
                problem = QStringLiteral("--quote-refresh-seconds wants a number of seconds up to 86400 (0 for never).");
        } else if (name == QLatin1String("session-cache-seconds")) {
            if (parseCount(*given, 0, number) && number <= 3600)
                options.sessionCacheSeconds = int(number);
            else
                problem = QStringLiteral("--session-cache-seconds wants a number of seconds up to 3600 (0 for never).");
        } else if (name == QLatin1String("max-body-bytes")) {
            if (parseCount(*given, 1024, number))
                options.maxBodyBytes = number;
            else
                problem = QStringLiteral("--max-body-bytes wants a number of at least 1024.");
        } else if (name == QLatin1String("rate-limit")) {
            if (parseCount(*given, 0, number) && number <= 1000000)
                options.rateLimitPerMinute = int(number);
            else
                problem = QStringLiteral("--rate-limit wants a number of requests per minute (0 for none).");
        } else if (name == QLatin1String("threads")) {
            if (parseCount(*given, 1, number) && number <= 1024)
                options.threads = int(number);
            else
                problem = QStringLiteral("--threads wants a number from 1 to 1024.");
        } else if (name == QLatin1String("max-connections")) {
            if (parseCount(*given, 1, number) && number <= 1000000)
                options.maxConnections = int(number);
            else
                problem = QStringLiteral("--max-connections wants a number from 1 to 1000000.");
        } else if (name == QLatin1String("max-connections-per-address")) {
            if (parseCount(*given, 1, number) && number <= 1000000)
                options.maxConnectionsPerAddress = int(number);
            else
                problem = QStringLiteral("--max-connections-per-address wants a number from 1 to 1000000.");
        } else if (name == QLatin1String("clock-offset-file")) {
            options.clockOffsetFile = *given;
        }
    }
    options.quiet = parser.isSet(QStringLiteral("quiet")) || qgetenv("QUILLFERN_QUIET") == "1";
    options.demoQuotes = parser.isSet(QStringLiteral("demo-quotes")) || qgetenv("QUILLFERN_DEMO_QUOTES") == "1";
    if (options.quoteSourceURL.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        options.quoteSourceURL.clear();
    if (options.ecbRatesURL.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        options.ecbRatesURL.clear();
    options.seedDemoEmail = parser.value(QStringLiteral("seed-demo")).trimmed();
    if (parser.isSet(QStringLiteral("seed-demo")) && !options.seedDemoEmail.contains(QLatin1Char('@')))
        problem = QStringLiteral("--seed-demo wants an email address.");
    if (options.database.isEmpty())
        options.database = defaultDatabaseURL();
    if (options.publicURL.isEmpty()) {
        const QString host = options.listenHost.contains(QLatin1Char(':')) ? QLatin1Char('[') + options.listenHost + QLatin1Char(']')
                                                                             : options.listenHost;
        options.publicURL = QStringLiteral("http://%1:%2").arg(host).arg(options.listenPort);
    }
    if (options.authProvider == QLatin1String("google")
        && (options.googleClientID.isEmpty() || options.googleClientSecret.isEmpty()))
        problem = QStringLiteral("Google sign-in needs --google-client-id and --google-client-secret.");
    if (options.redirectURIs.isEmpty())
        problem = QStringLiteral("--redirect-uris must name at least one URI.");

    if (!problem.isEmpty()) {
        outcome.message = problem;
        outcome.exitCode = 2;
        return outcome;
    }
    outcome.options = options;
    return outcome;
}

} // namespace quillfern::server
