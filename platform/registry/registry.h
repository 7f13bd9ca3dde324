#pragma once

#include "platform/registry/controller.h"

#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace lumaret {

class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide dependency registry, keyed by type. It owns what it holds, and it is the one
// process singleton: product services live in it, platform seams are Seam<T> (seam.h).
//
// Route bindings: while a BindingScope for a route is alive, every put/lazyPut is recorded as
// made for that route. Such an entry is removed (onClose, then deleted) once no route that asked
// for it is left on the stack (releaseRoute), unless it is permanent. A second route asking for an
// already registered entry (ShelfController on "/home" and "/shelf") shares it.
class Registry {
public:
    static Registry& instance();

    // Takes ownership. Replaces (and closes) an existing non-permanent entry of the same type;
    // putting over a permanent entry needs remove<T>(true) first and otherwise throws.
    template <class T> T* put(std::unique_ptr<T> object, bool permanent = false) {
        const std::type_index key(typeid(T));
        if (auto it = _entries.find(key); it != _entries.end()) {
            if (it->second.permanent)
                throw RegistryError(std::string("registry: permanent instance already registered: ") +
                                    typeid(T).name());
            removeKey(key);
        }
        Entry entry;
        entry.permanent = permanent;
        T* raw = object.get();
        entry.object = Holder(object.release(), [](void* p) { delete static_cast<T*>(p); });
        entry.controller = asController(raw);
        bindToCurrentRoute(entry, true);
        _order.push_back(key);
        _entries.emplace(key, std::move(entry));
        if (auto* c = asController(raw))
            c->onInit();
        return raw;
    }

    // Registers a factory; the instance is made by the first find<T>(). An existing entry (made or
    // not) is kept, and the current route is recorded as one more route that uses it.
    template <class T> void lazyPut(std::function<std::unique_ptr<T>()> factory, bool permanent = false) {
        const std::type_index key(typeid(T));
        if (auto it = _entries.find(key); it != _entries.end()) {
            bindToCurrentRoute(it->second, false);
            return;
        }
        Entry entry;
        entry.permanent = permanent;
        entry.factory = [factory = std::move(factory)](Entry& e) {
            std::unique_ptr<T> made = factory();
            T* raw = made.get();
            e.object = Holder(made.release(), [](void* p) { delete static_cast<T*>(p); });
            e.controller = asController(raw);
        };
        bindToCurrentRoute(entry, true);
        _order.push_back(key);
        _entries.emplace(key, std::move(entry));
    }

    // The registered instance; makes a lazy one on first use. Throws RegistryError when missing.
    template <class T> T* find() {
        T* found = tryFind<T>();
        if (!found)
            throw RegistryError(std::string("registry: not registered: ") + typeid(T).name());
        return found;
    }

    // Like find, but nullptr when nothing is registered.
    template <class T> T* tryFind() {
        auto it = _entries.find(std::type_index(typeid(T)));
        if (it == _entries.end())
            return nullptr;
        Entry& e = it->second;
        if (!e.object) {
            auto factory = std::move(e.factory);
            e.factory = nullptr;
            factory(e);
            if (e.controller)
                e.controller->onInit();
        }
        return static_cast<T*>(e.object.get());
    }

    template <class T> bool isRegistered() const { return _entries.count(std::type_index(typeid(T))) > 0; }
    // True when registered and already made (not only a pending factory).
    template <class T> bool isPrepared() const {
        auto it = _entries.find(std::type_index(typeid(T)));
        return it != _entries.end() && it->second.object != nullptr;
    }

    // Removes and deletes (after onClose). A permanent entry is removed only with force.
    // Returns whether something was removed.
    template <class T> bool remove(bool force = false) {
        const std::type_index key(typeid(T));
        auto it = _entries.find(key);
        if (it == _entries.end() || (it->second.permanent && !force))
            return false;
        removeKey(key);
        return true;
    }

    // Routes: see the class comment.
    class BindingScope {
    public:
        BindingScope(Registry& registry, QString route);
        ~BindingScope();
        BindingScope(const BindingScope&) = delete;
        BindingScope& operator=(const BindingScope&) = delete;

    private:
        Registry& _registry;
        QString _previous;
    };
    // The route left the stack: removes the entries no remaining route uses.
    void releaseRoute(const QString& route);

    // Removes everything, permanent entries included, newest first (tests, shut-down).
    void reset();

    ~Registry();

private:
    using Holder = std::unique_ptr<void, void (*)(void*)>;
    struct Entry {
        Holder object{nullptr, [](void*) {}};
        Controller* controller = nullptr;
        std::function<void(Entry&)> factory;
        bool permanent = false;
        bool routeBound = false;
        std::set<QString> routes;
    };

    template <class T> static Controller* asController(T* p) {
        if constexpr (std::is_base_of_v<Controller, T>)
            return static_cast<Controller*>(p);
        else
            return nullptr;
    }
    void bindToCurrentRoute(Entry& entry, bool isNew);
    void removeKey(std::type_index key);

    std::unordered_map<std::type_index, Entry> _entries;
    std::vector<std::type_index> _order;
    QString _currentRoute;
};

// The product service of type T that start-up (or a route's binding) registered: the one way
// product code reaches a long-lived service. Throws RegistryError when none is registered.
template <class T> T& registered() {
    return *Registry::instance().find<T>();
}

} // namespace lumaret
