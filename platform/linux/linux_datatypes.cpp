/*
 * Plays sound files through exec-style datatype calls. Making an object turns its tag list into
 * SoundSettings, opens the file as a SoundObject and stores it in one shared list; the caller gets
 * that sound's address, cast to Object*, as its handle. Later calls compare the handle with the
 * list before using it, so an unknown or disposed one is never dereferenced. The list has no lock
 * of its own, and exec is held by reference, so it must outlive this object.
 */
#include "platform/linux_datatypes.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/sound_object.h"

namespace tessel {

struct LinuxDataTypes::State {
    State(ExecIFace& e, OutputProblemHandler tell) : exec(e), tellOutputProblem(std::move(tell)) {}
    ExecIFace& exec;
    OutputProblemHandler tellOutputProblem;
    bool outputProblemTold = false;
    // Declared last, so the sounds are destroyed before the handler above. Growth moves the
    // unique_ptrs, not the sounds, so handles stay valid.
    std::vector<std::unique_ptr<SoundObject>> objects;

    SoundObject* Find(Object* o) {
        for (auto& object : objects)
            if (reinterpret_cast<Object*>(object.get()) == o) return object.get();
        return nullptr;
    }
};

LinuxDataTypes::LinuxDataTypes(ExecIFace& exec, OutputProblemHandler onOutputProblem)
    : state_(std::make_unique<State>(exec, std::move(onOutputProblem))) {}
LinuxDataTypes::~LinuxDataTypes() = default;

Object* LinuxDataTypes::NewDTObjectA(const char* name, const TagItem* tags) noexcept {
    if (name == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // The function is noexcept: an exception leaving it would end the program, so it becomes
    // ENOMEM and null.
    try {
        SoundSettings settings;
        uint32_t group = GID_SOUND;
        Task* signalTask = nullptr;
        uint32_t signalMask = 0;
        // Unknown tags are skipped and a repeated tag overrides the earlier one: volume 20
        // followed by 40 opens at 40.
        for (const TagItem* tag = tags; tag != nullptr && tag->ti_Tag != TAG_DONE; ++tag) {
            const auto value = static_cast<std::int32_t>(tag->ti_Data);
            switch (tag->ti_Tag) {
                case DTA_GroupID:
                    group = static_cast<uint32_t>(tag->ti_Data);
                    break;
                case SDTA_Volume:
                    settings.volume = value;
                    break;
                case DTA_Repeat:
                    settings.repeat = tag->ti_Data != 0;
                    break;
                case SDTA_Pan:
                    settings.pan = value;
                    break;
                case SDTA_SignalTask:
                    signalTask = reinterpret_cast<Task*>(tag->ti_Data);
                    break;
                case SDTA_SignalBit:
                    signalMask = static_cast<uint32_t>(tag->ti_Data);
                    break;
                default:
                    break;
            }
        }
        // Checked after the loop because the group tag may stand anywhere; without one the group
        // is sound.
        if (group != GID_SOUND) {
            errno = 0;  // only sounds are known here
            return nullptr;
        }
        settings.output = ParseSinkChoice(std::getenv("WARBLER_AUDIO"));
        if (state_->tellOutputProblem) {
            State* state = state_.get();
            settings.onOutputProblem = [state](const std::string& why) {
                // The flag is set before the handler runs, so later objects stay quiet even if the
                // handler throws.
                if (std::exchange(state->outputProblemTold, true)) return;
                state->tellOutputProblem(why);
            };
        }
        // Both tags are needed. The value goes to Signal as a mask, not a bit number: signal 5 is
        // 32. Signal runs on the playing thread, so the task must stay valid while the object can
        // play.
        if (signalTask != nullptr && signalMask != 0) {
            ExecIFace& exec = state_->exec;
            settings.onEnd = [&exec, signalTask, signalMask] { exec.Signal(signalTask, signalMask); };
        }
        int why = 0;
        auto object = SoundObject::Open(name, std::move(settings), &why);
        if (!object) {
            errno = why;  // the attempt's file is closed by now, so nothing resets it
            return nullptr;
        }
        state_->objects.push_back(std::move(object));
        return reinterpret_cast<Object*>(state_->objects.back().get());
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

uint32_t LinuxDataTypes::DoDTMethodA(Object* o, Window*, Requester*, const dtTrigger* msg) noexcept {
    SoundObject* object = state_->Find(o);
    if (object == nullptr || msg == nullptr) return 0;
    if (msg->MethodID != DTM_TRIGGER || msg->dtt_Function != STM_PLAY) return 0;
    object->Play();
    return 1;
}

uint32_t LinuxDataTypes::SetDTAttrsA(Object* o, Window*, Requester*, const TagItem* tags) noexcept {
    SoundObject* object = state_->Find(o);
    if (object == nullptr) return 0;
    uint32_t applied = 0;
    // Volume tags are applied in order and each is counted, so two of them return 2.
    for (const TagItem* tag = tags; tag != nullptr && tag->ti_Tag != TAG_DONE; ++tag) {
        if (tag->ti_Tag == SDTA_Volume) {
            object->SetVolume(static_cast<std::int32_t>(tag->ti_Data));
            ++applied;
        }
    }
    return applied;
}

void LinuxDataTypes::DisposeDTObject(Object* o) noexcept {
    // Erasing the entry destroys the sound, which stops it; a null or unknown handle matches
    // nothing.
    std::erase_if(state_->objects,
                  [&](auto& object) { return reinterpret_cast<Object*>(object.get()) == o; });
}

}  // namespace tessel
