#pragma once
// The main window's ways into the adapter: start-up with the USB interface named in the
// settings file, and the "Usb" entry of the Interface menu. The selection dialog is kept
// as a child of the main window (hidden between uses, so it keeps its contents).

#include <cstdint>

#include "ui/interface/UsbDialogSupport.h"

class QWidget;

namespace gyro::ui {

class frmUSBselect;

// The main window's selection dialog, created on first use.
frmUSBselect& UsbSelectionDialog(QWidget* mainWindow, const UsbUiContext& context);

// The "Usb" menu entry: shows the selection dialog modally and returns the interface the
// main window uses afterwards: 2 (USB adapter) when a card is ready, else 0 (none).
std::int16_t ShowUsbSelection(QWidget* mainWindow, const UsbUiContext& context);

// Start-up with the USB interface: discovery; with a ready card its static bits and then
// its delay are sent, otherwise the selection dialog is shown modally. The interface stays
// the USB adapter whatever was chosen. Returns true when discovery found a ready card.
bool StartUsbInterface(QWidget* mainWindow, const UsbUiContext& context);

}  // namespace gyro::ui
