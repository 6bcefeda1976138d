// Placeholder until the command-line tool lands.
#include <cstdio>

int main() {
    std::puts("usage: solidar info MODEL | preview SCENE.json -o OUT | header");
    return 2;
}
