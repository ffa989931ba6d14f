#include <algorithm>
#include <string>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>

#include "ui/qt/window_qt_private.h"

namespace window_qt {

namespace {

// Shows only folders and executable files while an executable filter is
// selected. The file dialog takes a filter's patterns from the parentheses
// of its name, which for "(executable files)" would be two words; so the
// model's name patterns are cleared and this proxy does the choosing.
class ExecutableFilter : public QSortFilterProxyModel {
public:
    void set_active(bool active) {
        active_ = active;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!active_ || files == nullptr) {
            return true;
        }
        QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable() || is_script(info);
    }

    // A script not yet made executable: choosing it offers to (chmod +x).
    static bool is_script(const QFileInfo& info) {
        static constexpr const char* SUFFIXES[] = {"py", "js",  "mjs", "sh",  "bash", "pl",
                                                   "rb", "lua", "php", "tcl", "r"};
        if (!info.isFile()) {
            return false;
        }
        const QString suffix = info.suffix().toLower();
        for (const char* known : SUFFIXES) {
            if (suffix == QLatin1String(known)) {
                return true;
            }
        }
        QFile file(info.absoluteFilePath());
        return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
    }

private:
    bool active_ = false;
};

void apply_filter(QFileDialog& dialog, ExecutableFilter& proxy, const FileDialog& record, int index) {
    if (index < 0 || index >= static_cast<int>(record.filters.size())) {
        return;
    }
    bool executable = record.filters[static_cast<size_t>(index)].executable;
    if (executable) {
        if (auto* model = dialog.findChild<QFileSystemModel*>()) {
            model->setNameFilters(QStringList());
        }
    }
    proxy.set_active(executable);
}

}  // namespace

bool open_file(Window& window, FileDialog& record) {
    QtWindow& w = self(window);
    bool chosen = false;
    // A lambda of its own, so that the loop below can leave it.
    [&] {
        QFileDialog dialog(w.main, qs(record.title));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(record.saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        const bool command = record.accepts_command && !record.saving;
        dialog.setFileMode(record.must_exist == FileMustExist::File && !command ? QFileDialog::ExistingFile
                                                                                : QFileDialog::AnyFile);
        if (command) {
            dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Program or command:"));
        }
        QStringList names;
        for (const FileFilter& filter : record.filters) {
            names << qs(filter.name);
        }
        auto* proxy = new ExecutableFilter();  // the dialog takes it over
        dialog.setProxyModel(proxy);
        dialog.setNameFilters(names);
        int index = std::clamp<int>(record.filter_index, 0, std::max<int>(0, static_cast<int>(names.size()) - 1));
        if (!names.isEmpty()) {
            dialog.selectNameFilter(names[index]);
        }
        apply_filter(dialog, *proxy, record, index);
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, proxy, &record, names](const QString& name) {
                             apply_filter(dialog, *proxy, record, static_cast<int>(names.indexOf(name)));
                         });
        // Only for saving: a file chosen for loading is taken as it is.
        if (record.saving && !record.default_extension.empty()) {
            dialog.setDefaultSuffix(qs(record.default_extension));
        }
        if (!record.file_name.empty()) {
            QFileInfo info(qs(record.file_name));
            if (info.dir().exists()) {
                dialog.setDirectory(info.absolutePath());
            }
            dialog.selectFile(info.fileName());
        }
        for (;;) {
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return;
            }
            QString name = dialog.selectedFiles().first();
            QFileInfo info(name);
            if (record.must_exist == FileMustExist::Path && !info.absoluteDir().exists()) {
                QMessageBox::warning(&dialog, qs(record.title),
                                     QStringLiteral("The folder does not exist:\n%1").arg(info.absolutePath()));
                continue;
            }
            record.file_name = file_dialog_chosen_name(record, name.toStdString());
            record.folder = info.absolutePath().toStdString();
            if (command && !info.exists()) {
                // Not a file: a command, taken as it was typed, in the
                // folder shown then.
                auto* typed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const QString folder = dialog.directory().absolutePath();
                QString text = typed != nullptr ? typed->text() : name;
                if (typed == nullptr && text.startsWith(folder + QLatin1Char('/'))) {
                    text = text.mid(folder.size() + 1);
                }
                text = text.trimmed();
                // One word with a slash is a file's name, not a command.
                if (!text.contains(QLatin1Char(' ')) && text.contains(QLatin1Char('/'))) {
                    QMessageBox::warning(&dialog, qs(record.title), QStringLiteral("There is no file\n%1").arg(name));
                    continue;
                }
                record.file_name = text.toStdString();
                record.folder = folder.toStdString();
            }
            int selected = static_cast<int>(names.indexOf(dialog.selectedNameFilter()));
            if (selected >= 0) {
                record.filter_index = selected;
            }
            chosen = true;
            return;
        }
    }();
    return chosen;
}

}  // namespace window_qt
