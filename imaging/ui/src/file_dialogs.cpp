/*
 * Shows the suite's file dialogs on Qt's own QFileDialog. OpnSavDlg turns the caller's filter text
 * into case-insensitive name filters, takes the start folder and name from dialogStart, and adds a
 * PreviewPane or a delete-old-file box depending on the mode. The pane's PreviewLoader reads a
 * first page on a pool thread and hands it back to the UI thread by a queued call, dropping stale
 * requests by their number. The last chosen filter lives in a file-level variable that every later
 * dialog reads.
 */
#include "pelmar/imaging/ui/file_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QThreadPool>
#include <algorithm>

#include "pelmar/imaging/first_page_reader.h"
#include "pelmar/imaging/grey_reduction.h"
#include "pelmar/imaging/ui/page_renderer.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/settings.h"

namespace pelmar::imaging::ui {
namespace {

// The filter the user chose last, counted from 1 as the dialogs always have.
int gLastFilter = 1;

// "tif" -> "[tT][iI][fF]": a wildcard that matches the letters in any case.
QString anyCase(const QString& pattern) {
    QString out;
    for (QChar c : pattern) {
        // Only letters whose lower and upper case differ are bracketed; everything else, wildcards
        // included, passes through unchanged, so "*.tif" becomes "*.[tT][iI][fF]".
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
        else
            out += c;
    }
    return out;
}

// Screen dots per inch / 96, at least 1: the one-off preview's scale.
int screenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInch()) : 96;
    // Integer division rounds down: 192 logical dpi gives 2 and 120 gives 1, as does having no
    // primary screen.
    return std::max(1, dpi / 96);
}

QImage imageOver(std::shared_ptr<GreyImage> grey) {
    if (!grey || grey->empty())
        return {};
    // The QImage keeps the grey bytes alive: no copy between the worker and the pane.
    auto* owner = new std::shared_ptr<GreyImage>(grey);
    // The heap-held shared pointer is the QImage's cleanup info, and the lambda deletes it when
    // the image data is released, which frees the grey bytes only then.
    return QImage(
        grey->bytes.data(), grey->width, grey->height, static_cast<qsizetype>(grey->stride()),
        QImage::Format_Grayscale8,
        [](void* info) { delete static_cast<std::shared_ptr<GreyImage>*>(info); }, owner);
}

}  // namespace

QStringList caseInsensitiveNameFilters(std::string_view filters) {
    QStringList result;
    const QString all = QString::fromUtf8(filters.data(), static_cast<qsizetype>(filters.size()));
    // Each ";;"-separated entry is one filter, with its description before the first "(" and its
    // patterns up to the last ")". An entry without such parentheses keeps its whole trimmed text
    // as the description and matches every file.
    for (const QString& entry : all.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const qsizetype open = entry.indexOf(QLatin1Char('('));
        const qsizetype close = entry.lastIndexOf(QLatin1Char(')'));
        QString description = entry.trimmed();
        QString patterns = QStringLiteral("*");
        if (open >= 0 && close > open) {
            description = entry.left(open).trimmed();
            patterns = entry.mid(open + 1, close - open - 1);
        }
        QStringList matched;
        for (QString pattern :
             patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts)) {
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");  // every file, with or without a dot
            matched << anyCase(pattern);
            // A .tif pattern in any case also gets a .tiff twin, so "Fax (*.tif)" becomes "Fax
            // (*.[tT][iI][fF] *.[tT][iI][fF][fF])".
            if (pattern.endsWith(QStringLiteral(".tif"), Qt::CaseInsensitive))
                matched << anyCase(pattern + QLatin1Char('f'));
        }
        if (matched.isEmpty())
            matched << QStringLiteral("*");
        result << QStringLiteral("%1 (%2)").arg(description, matched.join(QLatin1Char(' ')));
    }
    return result;
}

std::pair<QString, QString> dialogStart(const QString& path, FileDialogMode mode,
                                        const QString& dataFolder) {
    const bool save = mode == FileDialogMode::Save || mode == FileDialogMode::SaveWithDeleteOldFile;
    const QFileInfo info(path);
    if (path.isEmpty())
        return {dataFolder, {}};
    if (info.isDir())
        return {info.absoluteFilePath(), {}};
    // Not an existing folder: a file name when its last element has an extension.
    const bool looksLikeFile = !info.suffix().isEmpty();
    // With an extension, the path's own folder is used; otherwise the whole path is taken as a
    // folder. Either way, dataFolder replaces it when it does not exist: "docs/new" gives
    // "docs/new" if present and dataFolder if not.
    QString folder = looksLikeFile ? info.absolutePath() : info.absoluteFilePath();
    if (!QFileInfo(folder).isDir())
        folder = dataFolder;
    // Only save modes keep the name: for "docs/fax.tif" a save starts in docs with "fax.tif"
    // filled in, and an open starts in docs with nothing selected.
    if (save && looksLikeFile)
        return {folder, info.fileName()};
    return {folder, {}};
}

PreviewLoader::PreviewLoader(int scale, QObject* parent)
    : QObject(parent), scale_(std::max(1, scale)) {}

void PreviewLoader::request(const QString& path) {
    // Every request takes a fresh number, even for the same or an empty path, so any result still
    // on its way goes stale; the worker gets the path as file system bytes.
    const int number = ++latest_;
    const std::string file = path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
    // The worker holds only a QPointer, which the queued call checks on the UI thread, so a loader
    // destroyed meanwhile is never called.
    QPointer<PreviewLoader> self(this);
    const int scale = scale_;
    QThreadPool::globalInstance()->start([self, number, file, scale] {
        auto grey = std::make_shared<GreyImage>();
        if (!file.empty()) {
            if (std::optional<PageImage> page = readFirstPage(file))
                *grey = previewOf(*page, scale);
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, number, grey] {
                if (self)
                    self->deliver(number, grey);
            },
            Qt::QueuedConnection);
    });
}

void PreviewLoader::deliver(int number, std::shared_ptr<GreyImage> grey) {
    // If requests 1 and 2 are made and 1 finishes after 2 was requested, 1 no longer equals
    // latest_ and is discarded.
    if (number != latest_.load())
        return;  // a later selection has been made; its preview is on the way
    emit previewReady(number, imageOver(std::move(grey)));
}

PreviewPane::PreviewPane(int scale, QWidget* parent)
    : QLabel(parent), loader_(new PreviewLoader(scale, this)) {
    setFixedSize(kPreviewColumns * std::max(1, scale), kPreviewMaxRows * std::max(1, scale));
    setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setFrameShape(QFrame::StyledPanel);
    // A null image, from an empty path or an unreadable file, clears the pane.
    connect(loader_, &PreviewLoader::previewReady, this, [this](int, const QImage& preview) {
        if (preview.isNull())
            clear();
        else
            setPixmap(QPixmap::fromImage(preview));
    });
}

}  // namespace pelmar::imaging::ui

namespace pelmar::imaging {

int OpnSavDlg(QWidget* owner, std::string& path, std::string_view defaultExtension,
              std::string_view filters, int mode) {
    using namespace ui;
    if (mode < 0 || mode > 3)
        return 0;
    const auto dialogMode = static_cast<FileDialogMode>(mode);
    const bool save =
        dialogMode == FileDialogMode::Save || dialogMode == FileDialogMode::SaveWithDeleteOldFile;
    // Read when shown: the Options window may have changed the language meanwhile.
    const Settings settings = Settings::forCurrentUser();
    const bool english = settings.english();

    QFileDialog dialog(owner);
    // Qt's own dialog is used; the preview pane and check box below go into its grid layout.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setWindowTitle(
        save ? (english ? QStringLiteral("Save file") : QStringLiteral("Сохранение файла"))
             : (english ? QStringLiteral("Open file") : QStringLiteral("Открытие файла")));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList nameFilters = caseInsensitiveNameFilters(filters);
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        // gLastFilter counts from 1 and is clamped into the list: with 3 filters, a remembered 5
        // selects the third.
        dialog.selectNameFilter(
            nameFilters.value(std::clamp(gLastFilter - 1, 0, int(nameFilters.size()) - 1)));
    }
    QString suffix =
        QString::fromUtf8(defaultExtension.data(), static_cast<qsizetype>(defaultExtension.size()));
    // Leading dots are stripped, so ".txt" and "txt" both add ".txt" to a typed name that has no
    // extension.
    while (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);

    // The caller's bytes are decoded with the file system's encoding, and the install folder
    // serves as the fallback start.
    const auto [folder, name] =
        dialogStart(QFile::decodeName(QByteArray::fromStdString(path)), dialogMode,
                    QFile::decodeName(QByteArray::fromStdString(locateInstallFolder().string())));
    dialog.setDirectory(folder);
    if (!name.isEmpty())
        dialog.selectFile(name);

    // If the layout is not a QGridLayout, the pane and the box are left out; mode 3 then stores 0
    // and returns 1.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    QCheckBox* deleteOld = nullptr;
    if (dialogMode == FileDialogMode::OpenWithPreview && grid) {
        auto* pane = new PreviewPane(screenScale(), &dialog);
        pane->setObjectName(QStringLiteral("previewPane"));
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
        QObject::connect(&dialog, &QFileDialog::currentChanged, pane, [pane](const QString& p) {
            // Anything that is not an existing file sends an empty path, which blanks the pane.
            pane->showFile(QFileInfo(p).isFile() ? p : QString());
        });
    }
    if (dialogMode == FileDialogMode::SaveWithDeleteOldFile && grid) {
        deleteOld = new QCheckBox(
            english ? QStringLiteral("Delete old file") : QStringLiteral("Удалить старый файл"),
            &dialog);
        deleteOld->setObjectName(QStringLiteral("deleteOldFile"));
        deleteOld->setChecked(settings.get(setting::DeleteOldFile) != 0);
        grid->addWidget(deleteOld, grid->rowCount(), 0, 1, grid->columnCount());
    }

    // Cancelling returns before path is written, so the caller's path stays as it was.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return 0;
    // The path is encoded back to file system bytes, so a name that is not valid UTF-8 reaches the
    // caller unchanged.
    path = QFile::encodeName(chosen.first()).toStdString();
    if (const qsizetype index = nameFilters.indexOf(dialog.selectedNameFilter()); index >= 0)
        gLastFilter = static_cast<int>(index) + 1;
    if (dialogMode == FileDialogMode::SaveWithDeleteOldFile) {
        const bool ticked = deleteOld && deleteOld->isChecked();
        (void)settings.set(setting::DeleteOldFile, ticked ? 1 : 0);
        return ticked ? 2 : 1;
    }
    return 1;
}

}  // namespace pelmar::imaging
