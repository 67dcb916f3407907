#pragma once

namespace Cache {

class CacheService;

// The mix-in of the objects that read the caches.
class CacheInstance {
protected:
    // Null while there is no cache service.
    static CacheService* cacheService();
};

} // namespace Cache
