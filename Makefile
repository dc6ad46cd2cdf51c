# make test: builds everything and runs every test.  make play: a LOCAL game on
# this terminal against the demo board.  Missing Debian packages are installed
# when run as root.
BUILD ?= build
PACKAGES = g++ cmake ninja-build libgtest-dev libgmock-dev libncurses-dev pkg-config

.PHONY: all build test play deps clean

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

clean:
	rm -rf $(BUILD)
