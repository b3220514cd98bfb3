/*
 * Runs the engine task that sets the device picture from the thumbnail in its parameters, and
 * reports through its own repeater.
 */
#include "task/taskupdatedevthumb.h"

#include <vector>

#include "ostrel/UpdateDevicePictureTask.h"
#include "task/engine.h"
#include "task/repeaterupdatedevthumb.h"

TaskUpdateDevThumb::TaskUpdateDevThumb(const ParamUpdateDevThumb& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterUpdateDevThumb(receiver))
{
}

void TaskUpdateDevThumb::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamUpdateDevThumb&>(*getParam());
    // The thumbnail's bytes are copied into a new vector of unsigned char, which is the form the
    // engine call takes.
    launch(engine().newUpdateDevicePicture(
               std::vector<unsigned char>(param.getThumbnail().begin(), param.getThumbnail().end())),
           &option_);
}
