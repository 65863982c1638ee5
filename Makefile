# Two commands a newcomer needs: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: play test build bootstrap bench fuzz clean install package

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	$(BUILD)/corvale

SECONDS ?= 30

# `make install PREFIX=/usr/local` (DESTDIR=/staging honoured): the program in PREFIX/games, its
# data in PREFIX/share/games/corvale, the desktop entry, icons, metainfo and manual page.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make package`: BUILD/corvale_VERSION_ARCH.deb, for /usr.
package: build
	cmake --build $(BUILD) --target package

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	JOBS=$(JOBS) bash scripts/test-sanitized build-asan
	JOBS=$(JOBS) bash scripts/fuzz 30 build-fuzz

bench: build
	JOBS=$(JOBS) bash bench/run $(BUILD)

fuzz: bootstrap
	JOBS=$(JOBS) bash scripts/fuzz $(SECONDS) build-fuzz

clean:
	rm -rf $(BUILD) build-asan build-fuzz
