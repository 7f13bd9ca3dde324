#ifndef LUMARET_HOST_WINDOWS_RESOURCE_H
#define LUMARET_HOST_WINDOWS_RESOURCE_H

// The program's icon group.
#define IDI_APP_ICON 101

#endif
