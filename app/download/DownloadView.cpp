#include "app/download/DownloadView.h"
