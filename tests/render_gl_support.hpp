#pragma once
// A hidden OpenGL ES 3 context for tests and benchmarks that draw: SDL's
// offscreen video driver, no display needed. One context serves the whole
// process; a machine without one gets null and a reason (tests skip).
//
// OffscreenTarget is a framebuffer of a chosen size to draw into, so that a
// test picks its own picture size without a window of that size.
#include <SDL2/SDL.h>
#include <GLES3/gl3.h>

#include <cstdlib>
#include <string>

#include "engine/core/types.hpp"

namespace testsupport {

class GlContext {
public:
    // The process's context, made current; null (and `reason`) when there is none.
    static GlContext* get(std::string* reason = nullptr) {
        // Kept to the end of the process: the driver tears itself down at exit.
        static GlContext* context = new GlContext();
        if (!context->context_) {
            if (reason) *reason = context->error_;
            return nullptr;
        }
        SDL_GL_MakeCurrent(context->window_, context->context_);
        return context;
    }

private:
    GlContext() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("no offscreen video driver: ") + SDL_GetError();
            return;
        }
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("crumblo-test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) {
            error_ = std::string("no hidden window: ") + SDL_GetError();
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) error_ = std::string("no OpenGL ES 3 context: ") + SDL_GetError();
    }
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string error_;
};

// A colour and depth framebuffer, bound while the object lives.
class OffscreenTarget {
public:
    explicit OffscreenTarget(engine::IVec2 size) : size_(size) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(2, rb_);
        glBindRenderbuffer(GL_RENDERBUFFER, rb_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
        glBindRenderbuffer(GL_RENDERBUFFER, rb_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb_[1]);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~OffscreenTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(2, rb_);
    }
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool complete() const { return complete_; }
    engine::IVec2 size() const { return size_; }

private:
    engine::IVec2 size_;
    GLuint fbo_ = 0;
    GLuint rb_[2] = {0, 0};
    bool complete_ = false;
};

}  // namespace testsupport
