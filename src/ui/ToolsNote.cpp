#include "ToolsNote.h"

#include "ViewStyle.h"
#include "controller/MirrorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumatra {

namespace {

using Text = ViewStyle::Text;
using Tone = ViewStyle::Tone;

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

ToolsNote::ToolsNote(MirrorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    // Paths and commands can be copied from it.
    findings_ = named(ViewStyle::label(this, Text::caption, Tone::error), "tools-note");
    ViewStyle::makeSelectable(*findings_);
    layout->addWidget(findings_);

    get_ = named(new QPushButton(this), "tools-get");
    layout->addWidget(get_, 0, Qt::AlignLeft);

    download_ = named(new QWidget(this), "tools-download");
    auto* row = new QHBoxLayout(download_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    progress_ = named(new QProgressBar(download_), "tools-download-progress");
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(160);
    progress_->setMaximumHeight(8);
    progressText_ =
        named(ViewStyle::label(download_, Text::caption, Tone::secondary), "tools-download-text");
    cancel_ = named(new QPushButton(download_), "tools-download-cancel");
    row->addWidget(progress_);
    row->addWidget(progressText_, 1);
    row->addWidget(cancel_);
    layout->addWidget(download_);

    failure_ = named(ViewStyle::label(this, Text::caption, Tone::error), "tools-download-failure");
    ViewStyle::makeSelectable(*failure_);
    layout->addWidget(failure_);

    connect(get_, &QPushButton::clicked, &model_, &MirrorModel::downloadTools);
    connect(cancel_, &QPushButton::clicked, &model_, &MirrorModel::cancelToolsDownload);
    refresh();
}

void ToolsNote::refresh()
{
    const auto& tools = model_.toolsReport();
    const bool problem = tools && !tools->problems().isEmpty();
    findings_->setVisible(problem);
    findings_->setText(problem ? model_.toolsReportLines().join(u'\n') : QString());

    get_->setText(model_.text(QStringLiteral("tools.get")));
    const auto& progress = model_.toolsDownloadProgress();
    // Get scrcpy and Cancel take turns: the focus goes from one to the
    // other before it hides, or Qt would move it on out of the note.
    const bool offered = model_.toolsDownloadOffered();
    if (offered)
        get_->setVisible(true);
    if (progress)
        download_->setVisible(true);
    if (progress && get_->hasFocus())
        cancel_->setFocus(Qt::OtherFocusReason);
    else if (offered && cancel_->hasFocus())
        get_->setFocus(Qt::OtherFocusReason);
    get_->setVisible(offered);
    download_->setVisible(progress.has_value());
    const int percent = progress ? progress->percent() : -1;
    // Busy until the size is known; a hidden busy bar would keep animating.
    progress_->setRange(0, progress && percent < 0 ? 0 : 100);
    progress_->setValue(qMax(0, percent));
    progress_->setAccessibleName(model_.toolsDownloadText());
    progressText_->setText(model_.toolsDownloadText());
    cancel_->setText(model_.text(QStringLiteral("tools.get_cancel")));

    const QString failure = model_.toolsDownloadFailureText();
    failure_->setVisible(!failure.isEmpty() && !progress);
    failure_->setText(failure);

    setVisible(problem || progress || !failure.isEmpty());
}

} // namespace lumatra
