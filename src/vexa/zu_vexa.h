/* Vexa access library: reads the recording partition of a Vexa card (a block device or an
 * image file of one). Read-only; thread-safe; every call on a damaged card fails cleanly. */
#ifndef ZU_VEXA_H
#define ZU_VEXA_H

#ifdef __cplusplus
extern "C" {
#endif

/* Caller-allocated, zeroed device block passed to every device call. */
#define ZU_VEXA_DEVICE_SIZE 161
/* The only open mode: read-only access to the recording partition. */
#define ZU_VEXA_MODE_READ 130
/* File list buffer: capacity (int32) at 0, then entries of 128 bytes, then one spare byte. */
#define ZU_VEXA_LIST_SIZE 3845
#define ZU_VEXA_LIST_CAPACITY 30
#define ZU_VEXA_ENTRY_SIZE 128
#define ZU_VEXA_ENTRY_ID_OFFSET 98
#define ZU_VEXA_READ_CHUNK 262144

int Zu_Vexa_Start(void);
int Zu_Vexa_Stop(void);
int Zu_Vexa_Check_Vexa_partition(const char *physicalDrivePath);
int Zu_Vexa_Device_Open(const char *physicalDrivePath, int mode, void *device);
int Zu_Vexa_Device_Close(void *device);
int Zu_Vexa_Get_FileList(void *device, const char *folder, int *cursor, void *list, int reserved);
int Zu_Vexa_File_Open(void *device, int reserved1, const char *mode, int reserved2, int reserved3, int fileId);
int Zu_Vexa_File_Read(void *device, void *buffer, int size, int fileNumber);
int Zu_Vexa_File_Close(void *device, int fileNumber);

/* Random access for the stream source. */
/* Size in bytes of an open file; less than 0 on failure. */
long long Zu_Vexa_File_Size(void *device, int fileNumber);
/* Reads up to size bytes from offset without moving the sequential read position: bytes read,
 * 0 at or past the end, less than 0 on failure. Safe to call from several threads at once. */
int Zu_Vexa_File_ReadAt(void *device, void *buffer, int size, long long offset, int fileNumber);

#ifdef __cplusplus
}
#endif

#endif
