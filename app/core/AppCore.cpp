// The herd download, the classification and the result tables live here.
