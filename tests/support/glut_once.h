// GLUT's bitmap text needs glutInit once per process, and freeglut ends the program on a second one.
#pragma once

#include <GL/freeglut.h>

inline void initGlutOnce()
{
    if (glutGet(GLUT_INIT_STATE))
        return;
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
}
