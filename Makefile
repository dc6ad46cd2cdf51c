# make test: builds everything and runs every test.  make play: a LOCAL game on
# this terminal against the demo board.  make serve: the door for telnet
# callers on 127.0.0.1:$(PORT), one node per call (telnet 127.0.0.1 $(PORT)).
# make install: the programs, manual pages and sample board under $(PREFIX).
# Missing Debian packages are installed when run as root.
BUILD ?= build
PACKAGES = g++ cmake ninja-build libgtest-dev libgmock-dev libncurses-dev pkg-config
PREFIX ?= /usr/local
PORT ?= 2323
CHARSET ?= utf8

.PHONY: all build test play serve install deps clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing Debian packages:$$missing (run as root, or install them)"; exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j4

play: build
	./tools/play.sh $(BUILD)

serve: build
	$(BUILD)/tumbserve --port $(PORT) --charset $(CHARSET) --board demo/board \
	  --door $(BUILD)/tumbrx --work $(BUILD)/serve

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
