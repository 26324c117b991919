#include "DownloadView.h"
