# Two commands a newcomer needs: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: play test build bootstrap bench fuzz clean install package web web-serve

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	$(BUILD)/corvale

SECONDS ?= 30

# `make web`: the game as a page in WEB_BUILD (index.html, corvale.js, corvale.wasm,
# corvale.data), its libraries built once per machine from Debian's sources
# (scripts/bootstrap-web). `make web-serve` serves it on 127.0.0.1 (PORT, default 8642).
WEB_BUILD ?= build-web
PORT ?= 8642
web: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@JOBS=$(JOBS) bash scripts/build-web $(BUILD) $(WEB_BUILD)

web-serve: web
	python3 web/serve.py $(WEB_BUILD) --port $(PORT)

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
	rm -rf $(BUILD) build-asan build-fuzz $(WEB_BUILD)
