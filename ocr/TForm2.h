#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

namespace moye {
struct Services;
class SettingsStore;
}  // namespace moye

// The credentials dialog "百度接口信息": the user's own API key and secret key.
// Created hidden at start, shown without being modal.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    TForm2(moye::Services& services, moye::SettingsStore& store, QWidget* parent);
    ~TForm2() override;

Q_SIGNALS:
    // The user saved an own key pair (already written to set.dat).
    void keysSaved(const QString& apiKey, const QString& secretKey);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Edit1Exit();
    void Edit2Exit();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    std::unique_ptr<Ui::TForm2> ui;
    moye::Services& services_;
    moye::SettingsStore& store_;
};
