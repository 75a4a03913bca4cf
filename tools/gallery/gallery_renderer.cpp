#include "gallery_renderer.h"

#include "gallery_screen.h"
#include "support/test_clock.h"

#include "api/rozorodive_api.h"
#include "platform/host.h"
#include "app/root_frame.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "widgets/palette_binding.h"

#include <QColor>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr auto pollInterval = 2ms;

QString seconds(std::chrono::milliseconds bound) { return QString::number(double(bound.count()) / 1000.0) + QStringLiteral(" s"); }

// Posted work (a palette's rebuild, layouts, deferred deletions) finishes before a picture is taken.
void settle() {
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Signs in as the seed account and waits for the account's phones, which phone screens name.
QCoro::Task<> signIn(AppState& state, GalleryRenderer::Account account) {
    const auto challenge = co_await state.signInArea().signIn(account.email, account.password);
    if (challenge) throw std::runtime_error("the account asks for a second factor");
}

}  // namespace

QStringList GalleryRenderer::Rendered::faults(const QString& where) const {
    if (problem) return {QStringLiteral("%1 %2").arg(where, *problem)};
    QStringList lines;
    for (const CutText& cut : cuts) lines << QStringLiteral("%1 cuts \"%2\": %3 (%4)").arg(where, cut.text, cut.how, cut.widget);
    return lines;
}

GalleryRenderer::GalleryRenderer(TestClock& clock, Account account, Service service, std::chrono::milliseconds readyBound)
    : clock_(clock), account_(std::move(account)), service_(std::move(service)), readyBound_(readyBound), start_(clock.now()) {}

bool GalleryRenderer::loopUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    bool held = false;
    // A check may wait on the event loop itself (a call to the stand-in): the poll must not
    // ask again from inside it.
    bool asking = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (asking || held) return;
        asking = true;
        held = done();
        asking = false;
        if (held) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(pollInterval);
    limit.start(bound);
    loop.exec();
    return held || done();
}

std::optional<QString> GalleryRenderer::runWithin(QCoro::Task<> task, std::chrono::milliseconds bound) {
    // Shared with the body, so a task that ends after the bound gave up writes into live memory.
    struct Outcome {
        bool done = false;
        std::optional<QString> error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto body = [](QCoro::Task<> work, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        try {
            co_await std::move(work);
        } catch (const std::exception& error) {
            out->error = QString::fromUtf8(error.what());
        } catch (...) {
            out->error = QStringLiteral("an unknown failure");
        }
        out->done = true;
    };
    auto running = body(std::move(task), outcome);
    if (!loopUntil([&] { return outcome->done; }, bound)) return QStringLiteral("did not finish within ") + seconds(bound);
    return outcome->error;
}

void GalleryRenderer::retireConnections(AppState& state) {
    // A viewer's connections close a while after it goes, on the screens' clock; time moves
    // on until they have closed and the checks that watch them have seen it, then returns, so
    // the next screen shows the same moment and the process ends with no session half done.
    const QDateTime shown = clock_.now();
    const auto closed = [&] { return state.webRtc().retiring() == 0 && state.webRtc().closing() == 0; };
    loopUntil([&] {
        if (closed()) return true;
        clock_.advance(retireStep);
        return false;
    }, retireBound);
    clock_.advance(WebRtcSession::checkWatchPeriod);
    settle();
    clock_.setNow(shown);
}

std::optional<QString> GalleryRenderer::startAfresh() {
    // What an earlier render left (the service's records, the clock moved by a screen, files
    // such as a tour marked seen) would show in this one.
    clock_.setNow(start_);
    if (const QString folder = Host::appData(); !folder.isEmpty()) QDir(folder).removeRecursively();
    if (!service_.reset) return std::nullopt;
    return service_.reset(start_);
}

bool GalleryRenderer::waitStill(const QWidget& window) {
    // An answer on its way changes the screen later: the looks count only while the service
    // neither received nor answered anything. An answer the service holds back on purpose
    // changes nothing meanwhile, and is not waited for.
    const auto traffic = [this] { return service_.traffic ? service_.traffic() : std::nullopt; };
    auto before = traffic();
    QStringList shown = describe(window);
    int alike = 1;
    return loopUntil([&] {
        QStringList now = describe(window);
        alike = now == shown ? alike + 1 : 1;
        shown = std::move(now);
        if (alike < stillLooks) return false;
        auto after = traffic();
        if (after == before) return true;
        before = std::move(after);
        alike = 1;
        return false;
    }, stillBound);
}

QStringList GalleryRenderer::describe(const QWidget& window) {
    QStringList lines;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const QRect box(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        QString text = widget->accessibleName();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) text += u'|' + label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text += u'|' + button->text();
        else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) text += u'|' + field->text();
        lines << QStringLiteral("%1 %2,%3 %4x%5 %6")
                     .arg(QString::fromLatin1(widget->metaObject()->className()))
                     .arg(box.x())
                     .arg(box.y())
                     .arg(box.width())
                     .arg(box.height())
                     .arg(text);
    }
    // Creation order may differ where answers race; what is shown may not.
    lines.sort();
    return lines;
}

bool GalleryRenderer::singleColour(const QImage& image) {
    if (image.isNull()) return true;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first) return false;
        }
    }
    return true;
}

GalleryRenderer::Rendered GalleryRenderer::render(const GalleryScreen& screen, QSize size, GalleryPalette palette,
                                                  const QString& file) {
    Rendered rendered;
    if (auto failed = startAfresh()) {
        rendered.problem = QStringLiteral("could not start afresh: ") + *failed;
        return rendered;
    }
    RozorOdiveApi api;
    AppState state(api);
    state.setThemeChoice(palette == GalleryPalette::light ? ThemeChoice::light : ThemeChoice::dark);
    // The window goes before the state it shows, and the state is disposed before it goes.
    std::unique_ptr<QWidget> window;
    const auto finish = [&](std::optional<QString> problem) {
        window.reset();
        state.dispose();
        retireConnections(state);
        settle();
        rendered.problem = std::move(problem);
        return rendered;
    };

    if (screen.signedIn) {
        if (auto failed = runWithin(signIn(state, account_), signInBound)) {
            return finish(QStringLiteral("could not sign in as %1: %2").arg(account_.email, *failed));
        }
        if (!loopUntil([&] { return state.devicesLoaded(); }, signInBound)) {
            return finish(QStringLiteral("the account's phones did not load within ") + seconds(signInBound));
        }
    }

    GalleryContext context{state, clock_};
    QPointer<QWidget> page;
    try {
        page = screen.build ? screen.build(context) : nullptr;
    } catch (const std::exception& error) {
        return finish(QStringLiteral("could not be built: ") + QString::fromUtf8(error.what()));
    }
    if (!page) return finish(QStringLiteral("could not be built"));

    if (screen.frame == GalleryScreen::Frame::root) {
        window.reset(buildRootFrame(state, page).frame);
    } else {
        // A window with a frame of its own still follows the palette and finds its state.
        window.reset(new PaletteBinding(&state, page));
        new AppScope(state, window.get());
    }
    window->resize(size);
    window->show();
    settle();
    // What a screen does once shown acts on the page as loaded, never on one half way there.
    // Live figures may change on their own all along.
    const QString changing = QStringLiteral("kept changing for ") + seconds(stillBound);
    if (screen.shown) {
        if (!waitStill(*window) && !screen.liveFigures) return finish(changing);
        if (page) screen.shown(page, context);
    }
    // A screen that navigated away from itself is gone, never ready.
    if (screen.ready && !loopUntil([&] { return page && screen.ready(page); }, readyBound_)) {
        return finish(QStringLiteral("never became ready within ") + seconds(readyBound_));
    }
    // Ready is what the screen shows; the layout may still be following it (a sheet fitting
    // itself to content that came in, a list filled on a later turn of the event loop).
    if (!waitStill(*window) && !screen.liveFigures) return finish(changing);
    settle();
    rendered.shown = describe(*window);

    gallery::Look look = gallery::lookAt(*window);
    rendered.cuts = std::move(look.cuts);
    if (!look.picture.save(file, "PNG")) return finish(QStringLiteral("could not write ") + file);
    if (singleColour(look.picture)) {
        return finish(QStringLiteral("is a single colour (%1)").arg(QColor(look.picture.pixel(0, 0)).name(QColor::HexArgb)));
    }
    return finish(std::nullopt);
}
