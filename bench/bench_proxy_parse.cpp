// The import page reads the whole pasted list again at every keystroke: parsing a 10,000-line
// paste and summarising it (the count and the first rejections shown) must fit in a frame,
// 16 ms.
#include "models/proxy_parts.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// Mixed forms, one line in ten rejected (bad port, no port, bad escape in turn), with a
// comment and a blank line now and then.
QString pastedList(int lines) {
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        const QString n = QString::number(i);
        if (i % 10 == 9) {
            switch ((i / 10) % 3) {
            case 0: out.append(QStringLiteral("h%1.proxy.example:99999").arg(n)); break;
            case 1: out.append(QStringLiteral("h%1.proxy.example").arg(n)); break;
            default: out.append(QStringLiteral("u%zz:p@h%1.proxy.example:1080").arg(n)); break;
            }
            continue;
        }
        switch (i % 6) {
        case 0: out.append(QStringLiteral("h%1.proxy.example:%2:user%1:pa ss%1").arg(n).arg(1000 + i % 60000)); break;
        case 1: out.append(QStringLiteral("socks5://us%40er%1:p%3Ass@h%1.proxy.example:1080/x?y").arg(n)); break;
        case 2: out.append(QStringLiteral("  http://h%1.proxy.example:8080  \r").arg(n)); break;
        case 3: out.append(QStringLiteral("[2001:db8::%1]:3128").arg(i % 0xffff, 0, 16)); break;
        case 4: out.append(i % 120 == 4 ? QStringLiteral("# batch %1").arg(n) : QStringLiteral("u:p:w@h%1.proxy.example:8").arg(n)); break;
        default: out.append(i % 90 == 5 ? QString() : QStringLiteral("10.0.%1.%2:3128").arg(i / 256 % 256).arg(i % 256)); break;
        }
    }
    return out.join(u'\n');
}

// What the page shows of a parse: the count and at most five rejection rows.
QStringList summary(const ProxyList& list) {
    QStringList rows{QStringLiteral("%1 proxies found").arg(list.parsed.size())};
    for (qsizetype i = 0; i < std::min<qsizetype>(5, list.rejected.size()); ++i) {
        const ProxyListRejection& rejected = list.rejected[i];
        rows.append(QStringLiteral("Line %1: %2 (%3)").arg(rejected.lineNumber).arg(rejected.line, rejected.reason));
    }
    return rows;
}

void BM_ProxyPasteKeystroke(benchmark::State& state) {
    const QString text = pastedList(int(state.range(0)));
    qsizetype parsed = 0;
    qsizetype rejected = 0;
    for (auto _ : state) {
        const ProxyList list = parseProxyList(text);
        benchmark::DoNotOptimize(summary(list));
        parsed = list.parsed.size();
        rejected = list.rejected.size();
    }
    state.counters["parsed"] = double(parsed);
    state.counters["rejected"] = double(rejected);
    state.counters["budget_ms"] = 16;
}
BENCHMARK(BM_ProxyPasteKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
