// SPDX-License-Identifier: GPL-3.0-or-later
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
/* Also filled in each entry: the file's size in bytes, 64-bit little-endian (unaligned). */
#define ZU_VEXA_ENTRY_FILE_SIZE_OFFSET 104

/* Results below 0. Device_Open gives 0 on success; every call fails with one of these. */
#define ZU_VEXA_ERR_ARGUMENT (-1)  /* null pointer, bad size, capacity or cursor */
#define ZU_VEXA_ERR_MODE (-2)      /* open mode other than 130 (device) or "r" (file) */
#define ZU_VEXA_ERR_IO (-3)        /* cannot open or read the drive, or it ended early */
#define ZU_VEXA_ERR_NO_CARD (-4)   /* no Vexa partition on the drive */
#define ZU_VEXA_ERR_DAMAGED (-5)   /* Vexa partition whose superblock cannot be trusted */
#define ZU_VEXA_ERR_BUSY (-6)      /* the block already holds an open device */
#define ZU_VEXA_ERR_NO_DEVICE (-7) /* the block holds no open device */
#define ZU_VEXA_ERR_NOT_FOUND (-8) /* no listed file has this id, or no such folder */
#define ZU_VEXA_ERR_BAD_FILE (-9)  /* file number not open on this device */
#define ZU_VEXA_ERR_LIMIT (-10)    /* too many files open on this device */
#define ZU_VEXA_ERR_MEMORY (-11)

/* Start and Stop return 0: the library keeps no global state, so they only pair up calls.
 * Every other call may run on several threads at once, except that Device_Close must not
 * race with other calls on the same device (as with close(2) and read(2)).
 * Check_Vexa_partition returns 1 when the drive holds a usable Vexa partition, else 0.
 * Get_FileList lists a folder oldest first; entries the card cannot vouch for (bad checksum,
 * outside their slot, past the end of the drive, sharing a file id) are left out. */

int Zu_Vexa_Start(void);
int Zu_Vexa_Stop(void);
int Zu_Vexa_Check_Vexa_partition(const char *physicalDrivePath);
int Zu_Vexa_Device_Open(const char *physicalDrivePath, int mode, void *device);
int Zu_Vexa_Device_Close(void *device);
int Zu_Vexa_Get_FileList(void *device, const char *folder, int *cursor, void *list, int reserved);
int Zu_Vexa_File_Open(void *device, int reserved1, const char *mode, int reserved2, int reserved3, int fileId);
int Zu_Vexa_File_Read(void *device, void *buffer, int size, int fileNumber);
int Zu_Vexa_File_Close(void *device, int fileNumber);

/* A drive the caller already holds open, such as a descriptor the system's disk service hands
 * out for a device the user may not open by name. The library reads through its own duplicate
 * (it never writes, and reads by offset, so the caller's file position stays), and the caller
 * may close its descriptor at once. A write-only descriptor gives ZU_VEXA_ERR_MODE, one that
 * is not open ZU_VEXA_ERR_ARGUMENT; otherwise the results are those of the calls by path. */
int Zu_Vexa_Check_Vexa_partition_fd(int fd);
int Zu_Vexa_Device_Open_fd(int fd, int mode, void *device);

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
