#pragma once
// The private multitouch framework's C interface as the launcher calls it, plus the controls
// tests use to add devices and inject raw touch frames. Frames are delivered on a thread of the
// library's own, as the platform's framework calls back on its own thread.
//
// Raw touch records are the framework's 96-byte layout; only identifier (offset 16, int32),
// state (20, int32), normalized x (32, float), normalized y (36, float) and size (48, float)
// are meaningful here.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MTDevice* MTDeviceRef;
typedef int (*MTContactCallbackFunction)(MTDeviceRef device, const void* touches, int32_t count,
                                         double timestamp, int32_t frame);

// Stands in for the CFArray of device references the platform returns; owned by the caller,
// freed with MTDeviceListRelease.
typedef struct MTDeviceList {
    size_t count;
    MTDeviceRef* devices;
} MTDeviceList;

MTDeviceList* MTDeviceCreateList(void);
void MTRegisterContactFrameCallback(MTDeviceRef device, MTContactCallbackFunction callback);
void MTUnregisterContactFrameCallback(MTDeviceRef device, MTContactCallbackFunction callback);
int32_t MTDeviceStart(MTDeviceRef device, int32_t mode);
void MTDeviceStop(MTDeviceRef device);
bool MTDeviceIsRunning(MTDeviceRef device);
uint32_t MTDeviceGetService(MTDeviceRef device);
// In hundredths of a millimetre; non-zero on failure.
int32_t MTDeviceGetSensorSurfaceDimensions(MTDeviceRef device, int32_t* width, int32_t* height);

void MTDeviceListRelease(MTDeviceList* list);

// --- Test controls -------------------------------------------------------------------------

// Adds a device with its sensor size in hundredths of a millimetre, which the dimensions query
// reports as given (0 x 0 included), and whether it is a built-in or external trackpad.
MTDeviceRef MTTestAddDevice(int32_t widthHundredths, int32_t heightHundredths, bool trackpad);
bool MTTestDeviceIsTrackpad(MTDeviceRef device);
// Sets the registry entry MTDeviceGetService answers (tests pair a device with an entry of the
// IOKit stand-in).
void MTTestSetDeviceService(MTDeviceRef device, uint32_t service);
// Makes MTDeviceStart fail for this device.
void MTTestSetDeviceStartFails(MTDeviceRef device, bool fails);
// Makes MTDeviceGetSensorSurfaceDimensions fail for this device, leaving width and height unset.
void MTTestSetDeviceDimensionsFail(MTDeviceRef device, bool fails);
// Copies the records and hands them to the device's callbacks on the delivery thread, if the
// device runs. Returns false when it does not run.
bool MTTestInjectFrame(MTDeviceRef device, const void* records, int32_t count, double timestamp);
// Blocks until every injected frame has been delivered.
void MTTestFlush(void);
// Forgets every device and callback.
void MTTestReset(void);

#ifdef __cplusplus
}
#endif
