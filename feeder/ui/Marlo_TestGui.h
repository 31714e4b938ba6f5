// The feeder's main window: eight channel panels and the bar with
// Configuration, Help and Close.
#pragma once

#include "feeder/config/ConfigurationFile.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Ui {
class OutputGen;
}

class Marlo_TestGui : public QDialog
{
    Q_OBJECT

public:
    explicit Marlo_TestGui(QWidget* parent = nullptr);
    ~Marlo_TestGui() override;

    // Settings file (read once while the window is built, written on request).
    void LoadConfiguration();
    void SaveConfiguration();
    void CheckConfigFile(const QString& path);

    // Read and written by the configuration dialog.
    bool runMinimized = false;
    bool mergeStartStop = true;
    bool configDirty = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void slotAutorun();
    void slot_Dirty();
    void slot_DirtyInt(int);
    void slot_Exit();
    void slot_SaveConfiguration();
    void slot_Configuration();
    void slot_Help();
    void slot_Start1();
    void slot_Start2();
    void slot_Start3();
    void slot_Start4();
    void slot_Start5();
    void slot_Start6();
    void slot_Start7();
    void slot_Start8();
    void slot_Stop1();
    void slot_Stop2();
    void slot_Stop3();
    void slot_Stop4();
    void slot_Stop5();
    void slot_Stop6();
    void slot_Stop7();
    void slot_Stop8();
    void slot_Ch1_CamChange(int IDX);
    void slot_Ch2_CamChange(int IDX);
    void slot_Ch3_CamChange(int IDX);
    void slot_Ch4_CamChange(int IDX);
    void slot_Ch5_CamChange(int IDX);
    void slot_Ch6_CamChange(int IDX);
    void slot_Ch7_CamChange(int IDX);
    void slot_Ch8_CamChange(int IDX);

private:
    // The widgets of one channel panel.
    struct Panel
    {
        QGroupBox* group;
        QPushButton* start;
        QPushButton* stop;
        QComboBox* camera;
        QLineEdit* blockName;
        QCheckBox* autorun;
        QLabel* status;
        QComboBox* resolution;
    };

    bool startChain(int chainIndex, const QString& blockName, QComboBox* cameraBox, QComboBox* resolutionBox);
    void refuseStart(const QString& text);
    void showRunning(QPushButton* start, QPushButton* stop, QLabel* label);
    void showStopped(QPushButton* start, QPushButton* stop, QLabel* label);

    // The bodies that the eight start, stop and camera-change slots share.
    void startChannel(int channel);
    void stopChannel(int channel);
    void changeCamera(int channel, int index);

    // Each channel's Windows 11 camera: a button on its panel's title row
    // that says whether it is registered and offers to change that; only
    // where the system has virtual cameras.
    void setUpWindowsCameras();
    void showWindowsCameras();
    void changeWindowsCamera(int channel);

    const Panel& panel(int channel) const { return m_panels[channel - 1]; }
    ChannelPanels settingsPanels() const;
    void retranslate();

    Ui::OutputGen* m_form;
    std::array<Panel, ChannelCount> m_panels;
    std::array<QToolButton*, ChannelCount> m_windowsCameraButtons{};
    QSet<int> m_registeredWindowsCameras;
};
