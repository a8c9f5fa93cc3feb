net stop ExpressCache
eccmd -partition
net start ExpressCache
exit