// The OpenGL 3.3 core entry points the renderer uses, loaded at run time through the window's context.
#pragma once
#include <GL/glcorearb.h>

#include <string>

namespace engine::gl {

// Keeps one list of OpenGL entry points, each a pair of function pointer type and name, and stamps
// code out of it by passing in a macro X that is applied to each pair. Here the list yields one
// pointer declaration per entry, and load fills those pointers through the lookup it is given. A
// call through a pointer is therefore valid only after load has returned true. The list macro
// stays defined for includers, so other per-entry code can come from the same pairs. A new entry
// needs the type that matches its name, and a backslash on each line but the last.
#define OXBRINE_GL_FUNCTIONS(X)                                                  \
    X(PFNGLGETSTRINGPROC, glGetString)                                           \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                       \
    X(PFNGLGETERRORPROC, glGetError)                                             \
    X(PFNGLFINISHPROC, glFinish)                                                 \
    X(PFNGLCLEARPROC, glClear)                                                   \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                         \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                         \
    X(PFNGLVIEWPORTPROC, glViewport)                                             \
    X(PFNGLENABLEPROC, glEnable)                                                 \
    X(PFNGLDISABLEPROC, glDisable)                                               \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                           \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                           \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                           \
    X(PFNGLCULLFACEPROC, glCullFace)                                             \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                   \
    X(PFNGLCOLORMASKPROC, glColorMask)                                           \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                       \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                         \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                         \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                                         \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                       \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                 \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                       \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                   \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                         \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                   \
    X(PFNGLTEXPARAMETERFVPROC, glTexParameterfv)                                 \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
    X(PFNGLDETACHSHADERPROC, glDetachShader)                                     \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                         \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                         \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                           \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                           \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                           \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                           \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                           \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                             \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                               \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                         \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                         \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                         \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                   \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                       \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)               \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                       \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                         \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                     \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)                   \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                               \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                     \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                 \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                             \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                       \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                             \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                       \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)

// Turns one pair into one declaration: X(PFNGLCLEARPROC, glClear) becomes extern PFNGLCLEARPROC
// glClear; and nothing else. The semicolon belongs in here because the list puts no separator
// between its entries. With extern the line only announces the pointer, so the header can be
// included in many source files; without it each of them would define its own glClear and linking
// would fail on duplicates. The storage must come from exactly one definition of each pointer,
// with the same type and in the same namespace.
#define OXBRINE_GL_DECLARE(type, name) extern type name;
// The helper macro is passed by name: with no parenthesis after it, it is not expanded as an
// argument, only once the list has put it in place of X in front of each pair. It must therefore
// be defined before this line and can be dropped right after it. No semicolon follows, since the
// last declaration brings its own. The pointers land in engine::gl, because the expansion happens
// inside that namespace, although the macros themselves ignore namespaces. A call such as
// glClear(mask) reads like a plain function call but goes through the pointer. The whole expansion
// counts as this one line, so a compile error in any entry's declaration is reported here.
OXBRINE_GL_FUNCTIONS(OXBRINE_GL_DECLARE)
#undef OXBRINE_GL_DECLARE

// Resolves every entry point with the context's lookup; on failure names the first one missing.
bool load(void* (*lookup)(const char*), std::string& error);

}  // namespace engine::gl
