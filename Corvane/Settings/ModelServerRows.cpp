/*
 * Adds the model server's controls to a form and ties them to the settings in both directions.
 * Each control reads the settings once and again after every changed signal, with its own signals
 * blocked so that the refresh is not written back as the user's input. The user's input goes
 * through the setters, from the switch at once and from the fields when editing is finished.
 */
#include "Corvane/Settings/ModelServerRows.h"

#include "Corvane/Assistant/ModelServerSettings.h"
#include "Corvane/Settings/SettingsForms.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace corvane {

namespace {

// Free functions have no tr of their own, so the strings are looked up under the fixed context
// "Settings".
QString text(const char *source)
{
    return QCoreApplication::translate("Settings", source);
}

// A field that shows `read()` now and after every change of the settings, and hands the user's text to
// `write` when it is finished.
template <typename Read, typename Write>
QLineEdit *boundField(ModelServerSettings &settings, const char *name, Read read, Write write)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    const auto show = [field, &settings, read] {
        const QSignalBlocker blocker(field);
        field->setText((settings.*read)());
    };
    show();
    // The field is the context object of both connections, so they end with it even though the
    // settings live on.
    QObject::connect(&settings, &ModelServerSettings::changed, field, show);
    // Return emits editingFinished for unchanged text too, so the setter can be handed the value
    // it already holds.
    QObject::connect(field, &QLineEdit::editingFinished, field,
                     [field, &settings, write] { (settings.*write)(field->text()); });
    return field;
}

} // namespace

void addModelServerRows(QFormLayout &form, ModelServerSettings &settings)
{
    auto *use = new QCheckBox(text("Use a language model server on this computer"));
    use->setObjectName(QStringLiteral("modelServerSwitch"));
    QLineEdit *address = boundField(settings, "modelServerAddress", &ModelServerSettings::address,
                                    &ModelServerSettings::setAddress);
    address->setPlaceholderText(QStringLiteral("http://127.0.0.1:11434"));
    QLineEdit *model =
        boundField(settings, "modelServerModel", &ModelServerSettings::model, &ModelServerSettings::setModel);
    model->setPlaceholderText(text("The first model the server lists"));

    // The fields are enabled by the stored setting and not by the click, so they change only when
    // the settings signal it.
    const auto show = [&settings, use, address, model] {
        const QSignalBlocker blocker(use);
        use->setChecked(settings.enabled());
        address->setEnabled(settings.enabled());
        model->setEnabled(settings.enabled());
    };
    show();
    QObject::connect(&settings, &ModelServerSettings::changed, use, show);
    QObject::connect(use, &QCheckBox::toggled, use, [&settings](bool on) { settings.setEnabled(on); });

    // The controls were created without a parent; adding them hands them to the form's widget.
    form.addRow(use);
    form.addRow(text("Model server:"), address);
    form.addRow(text("Model:"), model);
    form.addRow(SettingsForms::helpText(
        text("The assistant fills in fields and explains failures with a model that runs on this computer. "
             "What it reads (names, paths, pasted text) goes to this server only; addresses of other "
             "computers are not used. Off: no assistant.")));
}

} // namespace corvane
